// Path interpretation: how a path text becomes the qualified path that the
// system's file services are given. Used by the channels and by every
// command that finds veskar's files as veskar does.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace veskar {

constexpr std::size_t kMaxQualifiedPath = 129;

// The qualified path of a path text in the spelling the text gave it:
// drive, colon, the directories and the name. Letters upper-cased give the
// qualified path proper. Raises bad_file_name for a rejected path and
// device_unavailable for a drive the system does not have.
std::string qualify_path(Platform& os, const std::string& text);

}  // namespace veskar
