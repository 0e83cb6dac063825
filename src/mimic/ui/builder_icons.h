#pragma once
// Pictures of the diagram editor's property buttons and of their drop-down entries, drawn here so
// that the buttons stay as narrow as the creation tools and the whole bar fits the editor.

#include <QIcon>
#include <QString>

namespace duve {

// The picture for a property button or drop-down entry, by its object name; null for other names.
QIcon builderPropertyIcon(const QString &name);

} // namespace duve
