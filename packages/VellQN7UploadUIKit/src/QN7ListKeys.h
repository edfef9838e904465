#pragma once

class QAbstractItemView;
class QKeyEvent;

// The upload lists select nothing, and an item view that selects nothing moves no current row
// on the arrow, page, Home or End keys, so it does not scroll either. These keys scroll such a
// list themselves.
namespace QN7ListKeys {

// Up and Down scroll by a step, Page Up and Page Down by a page, Home and End to the first and
// the last row; true when the key was one of them.
bool scroll(QAbstractItemView *view, const QKeyEvent *event);

} // namespace QN7ListKeys
