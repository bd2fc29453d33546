// Dragging the movie and series column's sources and categories into place:
// the side columns' shared hotkey drag.
export { DRAG_START_PX, useHotkeyDrag as useSidebarDrag } from '../common/useRowReorder';
