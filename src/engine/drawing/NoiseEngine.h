// NoiseEngine: the living brush stroke of the drawing mode. Owns the stroke points (each with a life in
// steps), the symmetric copies the stroke is drawn in with their colour, and the smoothed stroke. Once per
// frame Step() blows the points about by a fractal noise field and the finger's decaying impulse (Verlet),
// pulls stretched neighbours together with springs, rebuilds the spline when the stroke changed and
// recomputes the copy colour. Knows nothing of the particle buffers: the drawing pass reads its state.
#pragma once

#include "CatmullRom.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class NoiseEngine {
  public:
    struct StrokePoint {
        double x = 0, y = 0;   // pixels
        double px = 0, py = 0; // position one step earlier
        double vx = 0, vy = 0; // finger impulse, decaying
        int life = 0;          // steps left
    };
    struct Copy {
        int i = 0, j = 0; // rotation index, sub-copy index
        double cos = 1, sin = 0;
        double scale = 1.0;
        bool primary = false;
        bool mirrored = false;
        std::array<float, 4> color{0.2f, 0.6f, 1.0f, 0.12f};
    };
    static constexpr int paletteRows = 2, paletteColumns = 8;
    using Rgb = std::array<float, 3>;
    static const std::array<std::array<Rgb, paletteColumns>, paletteRows> palette;

    NoiseEngine();

    void Restart();
    void BeginStroke(double x, double y);
    void AddPoint(double x, double y, double vx, double vy);
    void Step();
    void SetSize(float width, float height);

    // Setters of the parameters the field configures; their side effects keep copies, colours and the
    // spline consistent.
    void setPointLife(int steps) { pointLife = steps; }
    void setNoiseForce(double v) { noiseForce = v; }
    void setNoiseScale(double v) { noiseScale = v; }
    void setDamping(double v) { damping = v; }
    void setStiffness(double v) { stiffness = v; }
    void setRotationCopies(int n);
    void setSubCopies(int n);
    void setMirror(bool on);
    void setSplineOn(bool on);
    void setPaletteRow(int row);
    void setColorCycle(bool on);

    // ---- state, read by the drawing pass and the tests ----
    std::vector<StrokePoint> strokePoints; // oldest first
    std::vector<Copy> copies;
    std::vector<spline::Point> splinePoints;
    std::uint64_t stepCount = 0;
    bool penDown = false;
    bool splineDirty = false;
    double centerX = 400, centerY = 300;

    // ---- parameters (engine defaults; the field sets its own values at creation) ----
    int pointLife = 60;
    double noiseForce = 0.5;
    double noiseScale = 0.01;
    double noiseTimeScale = 0.002;
    double noiseOffset = 10000;
    int octaves = 8;
    double persistence = 0.65;
    double angleGain = 15.7079632679; // 5 pi: noise value to angle
    double damping = 0.98;
    double restLength = 2.0;
    double stiffness = 0.2;
    double impulseWeight = 0.3;
    double impulseDecay = 0.98;
    int rotationCopies = 1;
    int subCopies = 1;
    double subCopySpread = 2.35619449; // 3 pi / 4
    bool mirror = true;
    bool centerAngle = true;
    bool splineOn = true;
    bool colorCycle = true;
    int paletteRow = 0;
    double colorSpeed = 1.0; // palette steps per 1000 steps
    double saturation = 0.8;
    double brightness = 0.6;

  private:
    void rebuildCopies();
    void updateColors();
    void movePoints();
    void pullSprings();
    void rebuildSpline();

    spline::Settings splineSettings;
    std::vector<spline::Point> controls; // live points for the spline rebuild; capacity kept
};

// The field's engine, configured in the order the field sets its parameters.
std::unique_ptr<NoiseEngine> makeFieldNoiseEngine();
