#pragma once

class QWidget;

// Which edges of its parent a control keeps its distance to when the parent
// is resized. Anchored to two opposite edges it stretches; to one it moves
// with that edge and keeps its size.
enum TAnchorKind : unsigned {
    akLeft = 1u << 0,
    akTop = 1u << 1,
    akRight = 1u << 2,
    akBottom = 1u << 3,
};
using TAnchors = unsigned;

// Takes the control's present distances to its parent's edges as the ones to
// keep. Left and top alone need nothing: that is where a control stays.
void SetAnchors(QWidget &control, TAnchors anchors);
