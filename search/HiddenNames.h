// Names a shell user does not want to see: dot-names, and what Macs and file
// servers leave in the folders they touch.
#pragma once

#include "platform/Files.h"
#include "platform/MacTypes.h"

// True for a catalog name that begins with '.' and for the droppings that do
// not ("Network Trash Folder", "Temporary Items", "Icon\r"). The dot-named
// droppings (.DS_Store, .Spotlight-V100, .Trashes, .fseventsd,
// .TemporaryItems, .AppleDB, .AppleDesktop, ...) are dot-names. Compared
// exactly: they are written by programs, always in the same spelling.
Boolean IsHiddenName(const HFSUniStr255* name);
