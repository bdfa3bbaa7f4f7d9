#pragma once

class QWidget;

// The parent a page gives the file and message dialogs it opens: its window.
// A dialog takes the style sheets of every widget above it, and a page's
// sheet is written for the page's own controls (pale text, dark fields),
// not for the dialogs Qt builds: opened from the page itself, they came out
// with pale text on light grey and buttons that looked disabled. Over the
// window they keep the application's own look, and still open modal over it.
QWidget *dialogParent(QWidget *page);
