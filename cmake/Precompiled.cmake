# Precompiled headers: the Qt, QCustomPlot and GoogleTest headers nearly every file includes are
# compiled once a target instead of once a unity batch. The lists hold outside headers only, so a
# change to the program's own headers never rebuilds them.
set(DUVE_PCH_CORE
    <algorithm> <functional> <map> <memory> <mutex> <optional> <set> <string> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QMap> <QObject> <QPointer>
    <QSqlDatabase> <QSqlQuery> <QString> <QStringList> <QTimer> <QVariant>)
set(DUVE_PCH_UI ${DUVE_PCH_CORE}
    <QAction> <QApplication> <QComboBox> <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QMouseEvent>
    <QPainter> <QPushButton> <QTabWidget> <QToolBar> <QToolButton> <QTreeView> <QVBoxLayout> <QWidget>
    <qcustomplot.h>)
set(DUVE_PCH_TESTS ${DUVE_PCH_UI} <gtest/gtest.h> <QTest> <QTemporaryDir> <QAbstractItemModelTester>)
