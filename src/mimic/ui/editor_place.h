#pragma once
// Where a newly created diagram editor window opens.

class QWidget;

namespace duve {

// Centres the editor over the program's main window (over the screen when there is none), kept
// inside the screen's free area. Called once, when the editor is created.
void placeNewEditor(QWidget *editor);

} // namespace duve
