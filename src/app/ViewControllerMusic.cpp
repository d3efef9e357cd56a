// The music side of the view controller: the player, its state machine and the application becoming active.
// (Placeholders until the music player lands.)
#include "ViewController.h"

void ViewController::setupMusic() {}
void ViewController::teardownMusic() {}
void ViewController::playMusic() {}
void ViewController::applicationDidBecomeActive() {}
