/*
 * A fixed-size, tool-style about box built by hand in a margin-free vertical layout: a coloured
 * heading, a centred wrapped description, a version line, an empty line, a rule and a panel
 * holding the close button. The constructor builds every widget and then calls FormCreate.
 * FormCreate fills the description and centres the box on the primary screen's work area. It reads
 * width() and height(), so it depends on setFixedSize having already run.
 */
#include "views/ui/about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace duve {

namespace {

QFont aboutFont(int pixels, bool bold)
{
    // Sizes are given in pixels rather than points, so each line keeps its fit inside the
    // fixed-size box.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

TAboutFrm::TAboutFrm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("О приложении"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The layout can neither grow nor shrink the box, and FormCreate's centring uses this size.
    setFixedSize(416, 226);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new QLabel(QStringLiteral("ОРБИЛОН-М"), this);
    head->setObjectName(QStringLiteral("Panel2"));
    head->setFixedHeight(41);
    head->setAlignment(Qt::AlignCenter);
    head->setAutoFillBackground(true);
    QPalette hp = head->palette();
    hp.setColor(QPalette::Window, QColor(0x00, 0x80, 0xC0));
    hp.setColor(QPalette::WindowText, Qt::white);
    head->setPalette(hp);
    head->setFont(aboutFont(27, true));
    layout->addWidget(head);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setFont(aboutFont(16, true));
    // Stretch 1 gives the description every pixel the fixed rows leave: 226 - (41 + 18 + 18 + 3 +
    // 41) = 105.
    layout->addWidget(Label1, 1);
    Label2 = new QLabel(QStringLiteral("версия 3.0.1"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFixedHeight(18);
    Label2->setFont(aboutFont(15, true));
    layout->addWidget(Label2);
    // The maker's address: none is published with this edition.
    Label4 = new QLabel(QString(), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setWordWrap(true);
    Label4->setFixedHeight(18);
    Label4->setFont(aboutFont(15, true));
    layout->addWidget(Label4);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(3);
    layout->addWidget(bevel);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The panel has no layout, so the button is placed by hand: (416 - 105) / 2 is about 155,
    // which centres it across the box.
    Button1->setGeometry(155, 8, 105, 25);
    Button1->setFont(aboutFont(15, true));
    Button1->setDefault(true);
    // Clicking closes the dialog with the Accepted result.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(panel);
    FormCreate();
}

void TAboutFrm::FormCreate()
{
    Label1->setText(QStringLiteral("Клиентское приложение\nсистемы мониторинга и управления\nОРБИЛОН"));
    // Centred on the work area.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1280x1024 area at the origin stands in as the work area.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Example: a 1920x1040 work area at (0, 0) puts the box at x 960 - 208 = 752 and y 520 - 113 =
    // 407.
    move(work.x() + work.width() / 2 - width() / 2, work.y() + work.height() / 2 - height() / 2);
}

} // namespace duve
