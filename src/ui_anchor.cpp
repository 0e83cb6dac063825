// Keeps duve_ui non-empty while no window sources exist yet.
namespace duve { int uiAnchor = 0; }
