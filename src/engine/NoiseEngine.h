// Brush-stroke engine of the drawing mode: the live stroke that follows the finger. Only its size handling
// exists yet; the stroke simulation comes with the drawing mode, until then a stroke records nothing.
#pragma once

class NoiseEngine {
  public:
    void SetSize(float width, float height) {
        centerX = width / 2.0;
        centerY = height / 2.0;
    }
    void Restart() { penDown = false; }
    void BeginStroke(double, double) { penDown = true; }
    void AddPoint(double, double, double, double) {}
    void Step() {}

    double centerX = 400, centerY = 300;
    bool penDown = false;
};
