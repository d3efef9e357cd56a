// The colour step that follows a particle's rule in a frame, by the mode table's colour step of the play
// mode: none, the blend towards the base colour with the tail colour copied (wave, particle, gravity), or
// the linear mode's blend and rays (LinearRays.h).
#pragma once

#include "LinearRays.h"
#include "ModeFrame.h"
#include "ModeParticle.h"
#include "ModeTable.h"
#include "StarVertex.h"

#include <optional>

namespace modes {

// The colour step `Step` of one particle, other than the linear one, which works on blocks of particles.
template <ColourStep Step> inline void colourStep(ModeParticle& q) {
    static_assert(Step != ColourStep::BlendLinear, "the linear colour step is linearColourStep");
    if constexpr (Step == ColourStep::None) return;
    const ModeFrame& f = q.f;
    q.blend(f.base, f.fade);
    q.tailColour = q.colour;
}

// The colour step `Step` for particles begin..end-1.
template <ColourStep Step>
inline void colourStep(StarVertex& field, const ModeFrame& frame, int begin, int end) {
    if constexpr (Step == ColourStep::BlendLinear) {
        linearColourStep(field, frame, begin, end);
    } else if constexpr (Step != ColourStep::None) {
        for (int i = begin; i < end; ++i) {
            ModeParticle q(field, frame, i);
            colourStep<Step>(q);
        }
    }
}

// The same with the step chosen at run time.
inline void colourStep(StarVertex& field, const ModeFrame& frame, ColourStep step, int begin, int end) {
    switch (step) {
    case ColourStep::Blend:
        return colourStep<ColourStep::Blend>(field, frame, begin, end);
    case ColourStep::BlendLinear:
        return colourStep<ColourStep::BlendLinear>(field, frame, begin, end);
    case ColourStep::None:
        return;
    }
}

// The colour step of the field's play mode (none for a number outside the mode table).
inline ColourStep colourStepOfField(const StarVertex& field) {
    const std::optional<PlayMode> mode = playModeOf(field.playMode);
    return mode ? colourStepOf(*mode) : ColourStep::None;
}

} // namespace modes
