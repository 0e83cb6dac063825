// The main window's box for a posted result: which text, icon and heading each kind of post gets.

#include "main/resultbox.h"
#include "model/treeselect.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

// One row of the table; wParam and lParam go straight to resultNotice.
struct NoticeCase
{
    const char *what;
    qintptr wParam;
    qintptr lParam;
    MsgIcon icon; // None: no box
    QString text;
};

TEST(ResultNotice, TextAndIconFollowTheKindOfPost)
{
    NetworkModel model;
    ObjectType modem;
    modem.TypeNum = 12;
    // Type 12 has its own texts for -3 and -101, but the table expects the general -101 text to
    // win.
    modem.RCodes = RCodeList{{-3, QStringLiteral("модем занят")}, {-101, QStringLiteral("свой текст пароля")}};
    model.addType(std::move(modem));
    ObjectType stationType;
    stationType.TypeNum = 0;
    // The object is added through the result of addType, so it goes to the type held by the model
    // and not to the moved-from local.
    ObjectType &stations = *model.addType(std::move(stationType));
    EquipObject st;
    st.Number = 7;
    st.Name = QStringLiteral("Вологда");
    st.Phone = QStringLiteral("8-817-2000");
    model.addObject(stations, std::move(st));

    ResultNoticeContext context;
    context.lookup = modelReturnCodes(model);
    // Stations are looked up by number; 7 exists and 8 does not, which is why the last case
    // expects no box.
    context.station = [&model](int32_t number) { return findStation(model, number); };

    // Every negative-result text begins with this line, and the carriage return separates it from
    // the code line.
    const QString bad = QStringLiteral("Отрицательный результат выполнения запроса.\r");
    const NoticeCase cases[] = {
        {"rejected login", 0, -101, MsgIcon::Warning,
         bad + QStringLiteral("Код возврата -101: Неверный пароль или имя пользователя")},
        {"general text wins over the type's", 12, -101, MsgIcon::Warning,
         bad + QStringLiteral("Код возврата -101: Неверный пароль или имя пользователя")},
        {"the type's own text", 12, -3, MsgIcon::Warning, bad + QStringLiteral("Код возврата -3: модем занят")},
        {"no type, unknown failure", -1, 7, MsgIcon::Warning,
         bad + QStringLiteral("Код возврата 7: ошибка выполнения команды")},
        {"unknown type", 99, -3, MsgIcon::Warning, bad + QStringLiteral("Код возврата -3:  неопределен")},
        {"a success is no negative result", -1, 0, MsgIcon::Information,
         QStringLiteral("Код возврата 0: Запрос успешно выполнен.")},
        {"operator message", 20, 0, MsgIcon::Information, QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ")},
        {"station phone", 21, 7, MsgIcon::Information, QStringLiteral("Вологда\rТелефон: 8-817-2000")},
        {"phone of a station gone", 21, 8, MsgIcon::None, QString()},
    };
    // SCOPED_TRACE labels each failure with the case description.
    for (const NoticeCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MsgRequest> box = resultNotice(c.wParam, c.lParam, context);
        if (c.icon == MsgIcon::None) {
            EXPECT_FALSE(box.has_value());
            continue;
        }
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->icon, c.icon);
        // Every box shares the same caption, stays on top and offers only an OK button.
        EXPECT_EQ(box->caption, QStringLiteral("Внимание"));
        EXPECT_TRUE(box->topMost);
        EXPECT_EQ(box->buttons, MB_OK);
    }
}

} // namespace
