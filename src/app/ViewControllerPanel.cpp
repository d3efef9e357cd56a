// The settings panel side of the view controller: building, showing, hiding and closing the panel and the
// callbacks through which it changes the particle field. (Placeholders until the panel lands.)
#include "ViewController.h"

void ViewController::setupSettingsControls() {}
void ViewController::toggleOptionView() {}
void ViewController::hideOptionView() {}
void ViewController::closeOptionView() {}
void ViewController::updateParticleTail(float) {}
void ViewController::updateParticleNum(std::int64_t) {}
void ViewController::updateParticleThickness(float) {}
void ViewController::toggleAutoPlay(bool enabled) { _currentAutoPlayState = enabled; }
void ViewController::toggleInverse(bool enabled) { _currentInverseState = enabled; }
void ViewController::updateColorMode(std::int64_t) {}
void ViewController::updateControlStates() {}
void ViewController::drawSettingsPanel() {}
