// The loop that runs a flat mode's rule over the particles, once per finger count (ruleLoop, runRule), and
// the rule alone for one particle (stepOne).
//
// A rule is a class with the frame's constants it needs and a member template step<Fingers>(ModeParticle&)
// holding its cases (stepsUseColour says whether they read or write the particle's colours), and `colour`,
// the colour step that follows it (its mode's in the mode table); the loop instantiates it for each finger
// count, so the body of a loop holds one case and no call per particle goes through a virtual function.
#pragma once

#include "BlockSize.h"
#include "ColourStep.h"
#include "Log.h"
#include "ModeFrame.h"
#include "ModeParticle.h"
#include "StarVertex.h"

#include <utility>

namespace modes {

// Particles begin..end-1 with one finger count fixed for the whole loop. Without fingers (and with more than
// ten) the particle drifts, the rule's zero-finger case runs and the drift's damping 0.99 follows.
//
// The colour step of a block of particles runs after the rules of that block: it reads nothing but its own
// particle and draws no random number, so the result is the same, and two short loops overlap their long
// dependency chains (square root, division, palette lookup) where one long body could not. The block is small
// enough to stay in the first-level cache between the two loops. Flattening inlines the rule into the loop,
// so the particle's copy stays in registers.
//
// A rule may work out part of its step for a whole block of particles before their steps run, in a loop the
// compiler can run several particles at a time: it then has prepare<Fingers>(begin, end) (const, filling
// scratch of its own that its step reads), called for each block and before a single particle's step.
template <int Fingers, class Rule> void prepareBlock(const Rule& rule, int begin, int end) {
    if constexpr (requires { rule.template prepare<Fingers>(begin, end); })
        rule.template prepare<Fingers>(begin, end);
}

// Where a finger count's steps draw no random number and read nothing but their own particle, a rule may run
// them for a whole block in loops over the buffers instead of one particle copy at a time: it then has
// byBlock<Fingers> true and steps<Fingers>(begin, end) (const), which replaces step<Fingers> for that count.
template <int Fingers, class Rule> constexpr bool stepsByBlock() {
    if constexpr (requires { Rule::template byBlock<Fingers>; }) {
        static_assert(Fingers != 0 || !Rule::template byBlock<Fingers>,
                      "the drift runs particle by particle");
        return Rule::template byBlock<Fingers>;
    } else {
        return false;
    }
}
// Whether a rule's step reads or writes the particle's colours (else the particle is copied without them):
// the rule's stepsUseColour, or its stepsUseColourWith<Fingers> where it answers per finger count.
template <int Fingers, class Rule> constexpr bool stepUsesColour() {
    if constexpr (requires { Rule::template stepsUseColourWith<Fingers>; })
        return Rule::template stepsUseColourWith<Fingers>;
    else
        return Rule::stepsUseColour;
}
// Block steps that end where the colour step starts may do both in one pass over the particles: the rule
// then has colourInSteps<Fingers> true and steps<Fingers, true>(begin, end) running its step and the colour
// step; steps<Fingers>(begin, end) stays the rule alone.
template <int Fingers, class Rule> constexpr bool colourStepInSteps() {
    if constexpr (requires { Rule::template colourInSteps<Fingers>; })
        return stepsByBlock<Fingers, Rule>() && Rule::template colourInSteps<Fingers>;
    else
        return false;
}
template <int Fingers, bool WithColourStep = false, class Rule>
void blockSteps(const Rule& rule, int begin, int end) {
    if constexpr (WithColourStep)
        rule.template steps<Fingers, true>(begin, end);
    else
        rule.template steps<Fingers>(begin, end);
}

template <class Rule, int Fingers>
[[gnu::flatten]] void ruleLoop(StarVertex& field, const ModeFrame& frame, const Rule& rule, int begin,
                               int end) {
    for (int b = begin; b < end; b += blockSize) {
        const int e = end - b > blockSize ? b + blockSize : end;
        prepareBlock<Fingers>(rule, b, e);
        if constexpr (stepsByBlock<Fingers, Rule>()) {
            blockSteps<Fingers, colourStepInSteps<Fingers, Rule>()>(rule, b, e);
        } else {
            for (int i = b; i < e; ++i) {
                ModeParticle q(field, frame, i, stepUsesColour<Fingers, Rule>());
                if constexpr (Fingers == 0) {
                    q.drift();
                    rule.template step<0>(q);
                    q.v.x *= 0.99f;
                    q.v.y *= 0.99f;
                } else {
                    rule.template step<Fingers>(q);
                }
            }
        }
        if constexpr (!colourStepInSteps<Fingers, Rule>()) colourStep<Rule::colour>(field, frame, b, e);
    }
}

// Calls f.template operator()<N>() with N = n for a finger count n of 0 .. touchSlots, so that a count known
// only at run time picks a loop compiled for it; false (nothing called) for any other n.
template <class F> bool withFingerCount(int n, F&& f) {
    return [&]<int... N>(std::integer_sequence<int, N...>) {
        return ((n == N ? (f.template operator()<N>(), true) : false) || ...);
    }
    (std::make_integer_sequence<int, StarVertex::touchSlots + 1>{});
}

// The frame of a flat mode over particles begin..end-1: one loop per finger count.
template <class Rule> void runRule(StarVertex& field, int begin, int end) {
    const ModeFrame frame(field);
    const Rule rule(field, frame);
    // No finger, or more than the record holds: the drift without fingers (the loop of count 0).
    const int fingers = frame.fingers >= 1 && frame.fingers <= StarVertex::touchSlots ? frame.fingers : 0;
    withFingerCount(fingers, [&]<int Fingers>() { ruleLoop<Rule, Fingers>(field, frame, rule, begin, end); });
}

// The rule alone for particle i with the field's finger count (the per-particle operations UpdateWave(i),
// ...). A count beyond Rule::maxFingers stops with the rule's assertion when the rule has one (the per-frame
// dispatch never passes such a count), and does nothing otherwise.
template <class Rule> void stepOne(StarVertex& field, int i, const char* function, const char* module) {
    const ModeFrame frame(field);
    if (frame.fingers < 0 || frame.fingers > Rule::maxFingers) {
        if (Rule::assertsFingers) logging::fatal(function, module, "finger number : out of range ");
        return;
    }
    const Rule rule(field, frame);
    const auto one = [&]<int Fingers>() {
        prepareBlock<Fingers>(rule, i, i + 1);
        if constexpr (stepsByBlock<Fingers, Rule>()) {
            blockSteps<Fingers>(rule, i, i + 1);
        } else {
            ModeParticle q(field, frame, i, stepUsesColour<Fingers, Rule>());
            rule.template step<Fingers>(q);
        }
    };
    withFingerCount(frame.fingers, one);
}

} // namespace modes
