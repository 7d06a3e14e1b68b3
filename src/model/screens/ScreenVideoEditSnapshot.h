// Every screen clip of a document together with the movie length at one moment: the before and
// after of a screen-video timing edit, between which its undo and redo swap. Plain values.
#pragma once

#include "model/screens/DeviceScreenContentUnit.h"

#include <map>
#include <string>
#include <vector>

namespace pivora {

struct ScreenVideoEditSnapshot {
    double duration = 0;
    // By device id: the clips of every screen, primary first, then additional screens by id, each
    // screen's clips in stored order.
    std::map<std::string, std::vector<DeviceScreenContentUnit>> units;
    friend bool operator==(const ScreenVideoEditSnapshot&, const ScreenVideoEditSnapshot&) = default;
};

}  // namespace pivora
