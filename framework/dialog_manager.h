// The keyboard of the core's modal windows, by the rules of the Windows
// dialog manager: where the focus goes when a window opens, when a page is
// shown and when a focused control is disabled; what each key does at the
// focus (PressKey and the focus of a mouse click, framework/user_input.h).
//
// The focus is Window::Focus of the modal window. Tab order is template
// order over the tab stops: controls that are visible and enabled with
// WS_TABSTOP, a radio button only while it is the checked one of its group
// (or, with none checked, by its style); in a sheet the active page's, then
// OK, Cancel, Apply (while enabled), Help (when shown), then the tab strip.
// An edit that takes the focus from the keyboard has its whole text
// selected.
#pragma once

class Window;

// A dialog opens and its OnInitDialog answered TRUE: its first tab stop.
void FocusFirstTabStop(Window& dialog);
// The sheet shows another page: a focus in the page that went, or none,
// goes to the new page's first tab stop, or the tab strip when it has none;
// a focus on a sheet button or on the tab strip stays.
void FocusAfterPageShown(Window& sheet);
// `control` was disabled: if it had the focus, the next tab stop takes it.
void PassFocusFromDisabled(Window& control);
// The sheet's Apply was disabled: if it had the focus, OK takes it.
void PassFocusFromApply(Window& sheet);
