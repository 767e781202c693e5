// bmpcheck's verdict as a library call, in one include (link bmpio::check,
// or `pkg-config --libs bmpio-check`): the JSON object `bmpcheck --json`
// prints, for a path or for bytes in memory.
//
//   check(path), check(bytes), check(bytes, path)
//
//   const std::string verdict = bmpio::check("photo.bmp");
//   // {"path": "photo.bmp", "accepted": true, "reason": null, ...}
//
// Everything of <bmpio/bmpio.h> comes with this header, and its contracts
// hold here too: each check opens its file once, writes nothing and may run
// on any thread.
#pragma once

#include "bmpcheck/check.h"
#include "bmpio/bmpio.h"
