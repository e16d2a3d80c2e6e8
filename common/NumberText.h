#pragma once

// Reading and writing numbers in page text, independent of the process
// locale ("." is always the decimal point).

#include <string>
#include <string_view>

// The decimal integer text stands for; leading blanks and a sign are
// allowed, nothing after the digits. defaultValue when it is not one.
// StrToIntDef(" 23", 0) == 23, StrToIntDef("23x", 0) == 0.
int StrToIntDef(std::string_view text, int defaultValue);

// The decimal number text stands for ("35.6812", "-1e3"); blanks around it
// are allowed. defaultValue when it is not one.
double StrToFloatDef(std::string_view text, double defaultValue);

// value in the general format: at most 15 significant digits, no trailing
// zeros, "." as the decimal point. FloatToStr(35.5) == "35.5".
std::string FloatToStr(double value);
