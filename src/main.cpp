/*
 * Builds the Qt application object, names it and returns 0.
 */
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("АРМ оператора DUvE"));
    return 0;
}
