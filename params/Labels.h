// The Finder labels' names, as the find command compares label names with
// them: rebuilt at the start of every command (LoadLabelTable), so that a
// label renamed between two commands is found under its new name.
#pragma once

#include "platform/MacTypes.h"

// By label value 0..7: entry 0 is "None", 1..7 the system's names (GetLabel),
// each cut at 31 bytes; an entry whose name cannot be had is empty.
extern Str31 labelTable[8];

// Refills labelTable. Called by the find command handler right after the
// record is cleared and before intake.
void LoadLabelTable();

// A label text as a label value 0..7: a text of digits is that number (the
// empty text is 0); otherwise the last of entries 1..7 equal to it, ignoring
// case and diacritics ("None" is not a name). Anything else, or digits above
// 7: the label alert (unless silenced), and 0.
SInt16 LabelValueFromName(ConstStr255Param text);
