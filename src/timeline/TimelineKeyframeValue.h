// The two small interfaces through which the timeline and the inspectors treat camera keyframes and
// device transform units alike. Both are ordered-list items that carry no start time: an item's place
// on the timeline is the sum of the durations before it, and the movement to the next item is shaped
// by the item's easing and jump-cut flag.
//
// They are base classes holding the shared fields, so `item->duration`, `item->easing` and
// `item->isJumpcut` read the same through either concrete type. `duration` and `isJumpcut` are
// published: a change notifies the item's observers before it takes effect.
#pragma once

#include "platform/foundation/Published.h"
#include "timeline/Easing.h"

namespace pivora {

class TimelineKeyframeValue : public ObservableObject {
public:
    Published<double> duration{this, 1.0};  // seconds from this item to the next
};

class TimelineInspectableKeyframe : public TimelineKeyframeValue {
public:
    EasingRef easing = Easing::defaultEasing();  // easing of the movement to the next item
    Published<bool> isJumpcut{this, false};      // cut to the next item instead of moving
};

}  // namespace pivora
