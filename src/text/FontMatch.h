// Finding a font file by name through fontconfig, for every part of the program that draws text (the launch
// text's glyphs, the settings panel's faces): no font folder is spelt out in the code.
#pragma once

#include <string>

// The file fontconfig picks for a pattern such as "sans-serif" or "DejaVu Sans:bold" (its best substitute
// when the family is not installed); empty when fontconfig finds no font at all.
std::string fontconfigMatch(const char* pattern);
