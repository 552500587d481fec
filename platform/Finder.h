// The Finder on Linux: a responder for the signature 'MACS' that answers the
// Get Data event ('core'/'getd') for the comment property ('comt') of a file
// ('file') or folder ('cfol') named by its HFS path. The comment comes from
// user.xdg.comment (UTF-8, the freedesktop.org convention), else the macOS
// kMDItemFinderComment property list (as an attribute or inside a "._"
// file's ATTR block). It answers in-process: AESend delivers to it
// synchronously, with no bus round trip.
#pragma once

#include "platform/AppleEvents.h"
#include "platform/Files.h"
#include "platform/MacTypes.h"

// Registers the responder as this process's 'MACS' target (AERegisterTarget).
// Calling it again changes nothing.
OSErr InstallFinderResponder();

// Installs the responder as this process's handler of the Get Data event
// ('core'/'getd', AEInstallEventHandler), so that the event reaches it from
// another process through the application's Apple event transport on the
// session bus (docs/dbus.md), answered exactly as in-process.
OSErr InstallFinderEventHandler();

// The responder itself: the reply's direct parameter is the comment as
// Unicode text (empty when the item has none); an item that does not exist,
// or a request for anything else, gets errAENoSuchObject or
// errAEEventNotHandled in 'errn'.
OSErr FinderRespond(const AppleEvent* event, AppleEvent* reply);

// Whether the Finder comment of a bulk-read entry is surely empty without
// asking: this process's responder answers 'MACS', and neither the entry's
// folder listing nor its attribute list shows a store the responder reads
// (FSCatalogInfoMetadataStores). The answer is what the responder would
// give; false whenever it cannot be told.
Boolean FinderCommentIsSurelyEmpty(FSCatalogInfo* info);
