// The seven Finder labels' names. Linux keeps no system labels, so the names
// are the Finder's defaults unless the user renamed some in
// $XDG_CONFIG_HOME/seekwright/labels (~/.config/seekwright/labels when the
// variable is unset or not absolute), a text file read afresh at every call:
//
//   # default color name = the user's name (UTF-8)
//   orange = Urgent
//   gray = Done
//
// Keys are the default names, any letter case; blank lines and lines starting
// with '#' are ignored, as are lines that name no label or whose name has no
// Mac OS Roman form (the default stays). A later line for a label wins.
#pragma once

#include "platform/MacTypes.h"

struct RGBColor {
    UInt16 red;
    UInt16 green;
    UInt16 blue;
};

// Label value 1..7 (the value Finder flags bits 1-3 hold: 1 gray, 2 green,
// 3 purple, 4 blue, 5 yellow, 6 red, 7 orange): its name in Mac OS Roman,
// cut at 255 bytes, and its color. paramErr (name empty) for another number.
OSErr GetLabel(SInt16 labelNumber, RGBColor* labelColor, Str255 labelString);
