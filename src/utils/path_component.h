#pragma once

#include <QString>

namespace sonavi {

// `name` (a folder or file name typed by the user, picked from disk or
// received through the sync) made safe to use as exactly one path component
// on every system the program runs on:
// - "/", "\\", ":", the characters Windows refuses (? * < > | ") and control
//   characters become "_";
// - a name of dots only ("", ".", "..") becomes as many underscores (at
//   least one), so it can never name or climb out of its parent folder;
// - trailing dots and spaces, which Windows drops silently, become "_";
// - a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any letter
//   case, with or without an extension) gets a leading "_".
// A name that is already safe comes back unchanged.
QString safePathComponent(const QString& name);

}  // namespace sonavi
