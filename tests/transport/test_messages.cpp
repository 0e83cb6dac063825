/*
 * Checks the message table: the identifier macro DUVE_MESSAGE_IDS must list every name once in a
 * fixed order, and the texts from msg and msgText must keep the outer spaces, line breaks and
 * printf fields that callers rely on when they join and fill them. compiledNames expands the macro
 * into a list whose index i is taken as MsgId(i), so several tests walk every entry by casting
 * indices back to the enum. The final test covers msgFormat, which fills fields in order from a
 * list of strings.
 */
#include "transport/messages.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// The identifiers as the table lists them, in order.
const char *const kTableOrder =
    "sSttnNoOpenIni sSttnFileTmout sSttnLoadErr sSttnFileRepeat sSttnYes sSttnNext sSttnCancel sChnRedundCrt "
    "sChnRedundCls sLoadBmpFile sLoadEqFileAgn1 sLoadEqFileAgn2 sLoadEqFileAgn3 sLoadEqFileAgn4 sLoadEqFileNm "
    "sSaveName sLoadFromZs sLoadToZs sScriptNoBase sSttnNoIniFile sSrvRecnctErr sMyDataChange sMyDataWarnng "
    "sMyDataMinor sMyDataMajor sMyDataCritic sLoadTypeList sLoadTypeErr sLoadTypeError sLoadNext sLoadNodeNet "
    "sLoadNodeSttn sLoadSttnAlrt sLoadEqFile sLoadIniFile sAppConnect sTreeLvlBuild sTreeCurDiag sTreeArhDiag "
    "sTreeSubNode sTreeSubNodeEr1 sTreeSubNodeEr2 sTypeZsNofnd sAlertNoteNew sAlertNoteLst sEqFileLoadErr1 "
    "sEqFileLoadErr2 sEqFileLoading sSrvReconnect sBldNewAgain sLoadObjects sShowMimic sNoStation sLogFullHD "
    "sLogFullHDd sBsLoadFromZs sEqUploadToZs sDirEquip_Err sApp_Cancel sAppClose sAppTryAgain1 sAppTryAgain2 "
    "sAppTryAgain3 sAppLoading sBldSelImage sBldFileCpErr1 sBldFileCpTo sBldFileCpDel sBldObjtCnt sBldNewName "
    "sBldNewNameCp sBldNewNameW sBldNewNameH sBldSaveCncl sBldSaveXXX sBldWidth sBldHeight sBldNewErName "
    "sDiagPrntCrSz sDiagVAutoOff sDiagVAutoOn sDiagALblOff sDiagALblOn sDiag3DOff sDiag3DOn sDiagLblOff "
    "sDiagLblOn sBldStructure sBuilder sBldSaveChan1 sBldSaveChan2 sBldZsUnknown sBldSelFile sCfgScriptRun "
    "sCfgScriptFor sDiagCreate sDiagLoad sDiagCurTmi sDiagTime sDiagClear sDiagPrmSel sDiagPrmAdd sDiagPrmDel "
    "sDiagUnknAlrt sDiagSaveTbl sDiagLoadTbl sDiagTblErr1 sDiagTblErr2 sDiagTblErr3 sCfgCmdLoadFrm sCfgCmdLoadTo "
    "sCfgCmdCount sCfgCmdCounter sCfgCmdNote sCfgAlrmNote sCfgCmdNoteLd sCfgCmdSelZs sCfgAlrmSelZs sCfgInfo "
    "sCfgInfo_Undo sCfgFltrSelct sCfgGetScrpts sCfgRunScript sCfgScriptNote sCfgNoteScript sCfgCnlSetMdM "
    "sCfgCnlSetZsS sCfgCnlSetMdS sCfgCnlErCfg1 sCfgCnlErCfg2 sCfgCnlDelt sCfgSndErr_Cpy sCfgSndTo_File "
    "sCfgSndNoSel sCfgDate_Error sCfgTime_Error sCfgDateInvld1 sCfgDateInvld2 sCfgServrTime sTimeLocal "
    "sCfgCmd_Load sCfgUsrDelete sCfgCnl_Run sCfgCnlGet sCfgCnlCreate sCfgCnlDelete sCfgCnlSucces sCfgCnlError "
    "sCfgCnlModem sCfgCnlEqType sCfgCnlFrmZS sCfgCnlUsed sCfgCnlTotal sCfgCnlTimeout sCfgCnlErrorr "
    "sCfgCnlSuccess sCfgCnlSetZsM sCfgUsrCreate sCfgUsrModify sCfgUsrPermsn sCfgUsrGetPrms sCfgUsrList "
    "sUsrPermissns sCfgUsrPrms1 sCfgUsrPrms2 sCfgUsrPrms3 sCfgUsrCreate_1 sCfgUsrCreate_2 sCfgUsrCreate_3 "
    "sCfgUsrCreate_4 sCfgUsrCreate_5 sCfgUsrCreate_6 sCfgUsrCreate_7 sArhMonth3 sArhMonth4 sArhMonth5 sArhMonth6 "
    "sArhMonth7 sArhMonth8 sArhMonth9 sArhMonth10 sArhMonth11 sArhMonth12 sCfgTmiSelct sCfgUsrShrt1 sCfgUsrShrt2 "
    "sCfgUsrPsswrd sCfgUsrPsShrt1 sCfgUsrPsShrt2 sArhMastrNo sArhMastrSt1 sArhMastrSt2 sArhMastrSt3 sArhMastrNt1 "
    "sArhMastrNt2 sArhMastrNt3 sArhMastrNt4 sArhNameEdit sArhNameNew sArhChannl sArhSohw sArhHide sArhCalndr "
    "sArhMonth1 sArhMonth2 sArhLoading sArhBreak sArhNext sArhNextNm sArhEqHide sArhEqDel1 sArhEqDel2 sArhEqAdd1 "
    "sArhEqAdd2 sArhChnSel sArhAllDel1 sArhAllDel2 sArhAllAdd1 sArhAllAdd2 sArhAllDelt sArhChnDel sMySqlCnct "
    "sMySqlAgn sMySqlErr sMySqlAgain1 sMySqlAgain2 sMySqlAgain3 sTmiView sTmiPause sArhNoEquip sArhWaiting "
    "sArhLoadAgn1 sArhLoadAgn2 sRslBadAnswer sRslBadCommnd sRslNotSettng sRslErrExecut sRslFileNoFound "
    "sRslUndefined sSrvNoConnect sSrvCheck sFileEr sTestEr sIdnt1 sIdnt2 sIdnt3 sRslOkey sRslPswrd sRslSnmpEr "
    "sRslPerms sRslExistUsr sRslUnknUsr sRslExistStn sRslUnknStn sRslErrServ sRslUnknCmd sRslNotBlock "
    "sRslInvlBlck sRslUnknEqNum sRslAgntTmout sRslEqTimeout sRslNotRemote sFltrSttn sFltrEqp sFltrEqpN sMskShow "
    "sMskHide sMskCrtl sMskMajor sMskMinor sMskWarng sMskCurnt sMskClosd sMskArchv sRslSuccess sRslBadReslt "
    "sRslError sPrntChann sEvntFrom sLogMsg sLogTmi sMail sCommnd sCriticality sNormal sWarning sMinor sMajor "
    "sCritical sUndef sSelSttn sFltr sFltrClr sBDateDn sBDateUp sETime sETimeDn sETimeUp sSndBlk sSndUnBlk sBind "
    "sUnBind sEvents sEvntCur sEvntTo sInList sTotal sPrntArh sPrmAgain sWait sPrmNewVal sPrmBadVal sPrmSetting "
    "sPrmModeUndf sPrmTotalDiag sPrmLog sPrmLogOn sPrmLogOff sPrmLogPause sTimeUp sTimeDn sBTime sBTimeDn "
    "sBTimeUp sCurLevel sSaveInBs sSinkBase sTmiTime sPrmEdited sPrmDenied sPrmDenied1 sPrmDenied2 sPrmBlocked "
    "sPrmThisEqp sPrmNotResp1 sPrmNotResp2 sPrmCloseEdt sPrmOpenEdt sPrmNotAnswer sPrmNotWait sPrmUnBlockg "
    "sPrmCntrl sPrmCntrlBlk sPrmCntrlUBlk sPrmControl sPrmSynchro sPrmConfirm sPrmState sObjName sBaseFromZs "
    "sBaseToZs sEquipToZs sRegUser sNewError sMode sModeNotInst sModeWork sModeMaintnc sModeUndef sDateErr "
    "sPropLoadErr1 sPropLoadErr2 sParametr sValue sPrmBind sPrmUnbind sPrmUndo1 sPrmUndo2 sAlrmErase "
    "sPrmBlocking sAlert sNumber sSttnUnknown sEqUnknown sNumUnknown sAnswer sPacketRecv sRetCode sGetAlrmTbl "
    "sGetSttnList sGetSttnEqu sUnknown sEqBlocked sEqUnBlocked sEqNoFound sTypeNoFound sWYouLike sTblAdd sTblDel "
    "sGetTable sAtten sStop sApply sCreate sQuit sYes sNo sCancel sStation sObject sEquip sUsers ";

// Expands the identifier macro with a callback that appends each stringized name, so the list
// keeps the macro's order; the tests below cast each index to MsgId and so assume the enum follows
// that same order.
QStringList compiledNames()
{
    QStringList names;
#define DUVE_MSG_NAME(name) names << QStringLiteral(#name);
    DUVE_MESSAGE_IDS(DUVE_MSG_NAME)
#undef DUVE_MSG_NAME
    return names;
}

} // namespace

TEST(Messages, EveryIdentifierOnceInTableOrder)
{
    // SkipEmptyParts drops the empty piece left by the trailing space after the last name, so the
    // split yields exactly the names.
    const QStringList expected = QString::fromLatin1(kTableOrder).split(u' ', Qt::SkipEmptyParts);
    const QStringList names = compiledNames();
    // Fixing the count at 402 catches a name lost or added in kTableOrder itself, which the
    // equality below would miss if the macro had changed the same way.
    ASSERT_EQ(expected.size(), 402);
    // Compares order as well as content: moving one name shifts the MsgId value of every entry
    // after it.
    EXPECT_EQ(names, expected);
    // A set keeps one copy of each name, so equal sizes mean no name appears twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
}

TEST(Messages, FragmentsKeepTheirSpacesAndJoin)
{
    // Callers join these fragments to other text, so the leading and trailing spaces are part of
    // the expected value.
    EXPECT_EQ(msg(MsgId::sAlertNoteLst), QStringLiteral(" Было: "));
    EXPECT_EQ(msg(MsgId::sCfgAlrmNote), QStringLiteral("   Архив аварийных сообщений : "));
    EXPECT_EQ(msg(MsgId::sRslUndefined), QStringLiteral(" неизвестный код возврата"));
    // Two entries concatenated must form one phrase, so the space at the join belongs to exactly
    // one of them.
    EXPECT_EQ(msg(MsgId::sPrmCntrl) + msg(MsgId::sRegUser), QStringLiteral("Запрос регистрации пользователя"));
    // sLogFullHD stops just before the number and sLogFullHDd supplies the rest, including its
    // trailing space.
    EXPECT_EQ(msg(MsgId::sLogFullHD) + "123" + msg(MsgId::sLogFullHDd),
              QStringLiteral("Текущий диск переполнен [св. 123байт], закрытие файла протокола "));
}

TEST(Messages, NoStationIsTheOnlyTwoLineText)
{
    // Only sNoStation splits at '\r' into two lines; the loop below checks that no other entry
    // holds a line break.
    const QStringList lines = msg(MsgId::sNoStation).split(u'\r');
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("Сервер вернул нулевое число ЗС."), QStringLiteral("Завершаю работу.")}));

    const QStringList names = compiledNames();
    for (int i = 0; i < names.size(); ++i) {
        const auto id = static_cast<MsgId>(i);
        const QString text = msgText(id);
        // Every entry must be at most 81 characters long.
        EXPECT_LE(text.size(), 81) << names[i].toStdString();
        if (id != MsgId::sNoStation) {
            EXPECT_FALSE(text.contains(u'\r') || text.contains(u'\n')) << names[i].toStdString();
        }
    }
}

TEST(Messages, FormatStringsFillAsCallersExpect)
{
    // The fields must match the argument types in order: here a number, then two strings, giving
    // "[7: Модем] сбой".
    EXPECT_EQ(QString::asprintf(qPrintable(msg(MsgId::sTreeSubNodeEr1)), 7, "Модем", "сбой"),
              QStringLiteral("Ошибка создания узлов подсистем типа[7: Модем] сбой"));
    // Seven fields in order: four numbers, a string, a number and a string, as the expected line
    // shows.
    EXPECT_EQ(QString::asprintf(qPrintable(msg(MsgId::sPrmBlocking)), 4, 12, 3, 200, "ТИП", 1, "Ока"),
              QStringLiteral("Запрос[4] ИД[12] блокировки устройства #3 тип[200 : ТИП] ЗС[1 : Ока]"));
    // Here the station comes before the device, unlike sPrmBlocking, so callers pass the arguments
    // of the two texts in different orders.
    EXPECT_EQ(QString::asprintf(qPrintable(msg(MsgId::sPrmUnBlockg)), 5, 13, 1, "Ока", 3, 200),
              QStringLiteral("Запрос[5] ИД[13] ЗС[1:Ока] разблокировки устройства #3 тип 200"));
}

TEST(Messages, LookalikeLettersAndSharedTextsStayAsGiven)
{
    // These texts begin with a Latin letter; the operator sees them that way.
    EXPECT_EQ(msg(MsgId::sEvntTo).at(0), QChar(u'C'));
    EXPECT_EQ(msg(MsgId::sEqBlocked).at(0), QChar(u'O'));
    // These two identifiers share one text, and the test keeps them equal.
    EXPECT_EQ(msg(MsgId::sLoadNext), msg(MsgId::sTreeSubNodeEr2));
    EXPECT_EQ(msg(MsgId::sRslUnknStn), QStringLiteral("неизвестная ЗС"));
    EXPECT_EQ(msg(MsgId::sArhMonth12), QStringLiteral("Декабрь"));
}

TEST(Messages, EveryEntryHasATextAndFragmentsKeepTheirSpaces)
{
    const QStringList names = compiledNames();
    int spaced = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString text = msgText(static_cast<MsgId>(i));
        // trimmed().isEmpty() rejects entries that are empty or hold only spaces.
        EXPECT_FALSE(text.trimmed().isEmpty()) << names[i].toStdString();
        // Counts entries with a space at either end; the fixed total of 74 below notices any entry
        // that gains or loses an outer space.
        if (text.startsWith(u' ') || text.endsWith(u' '))
            ++spaced;
    }
    // The joined phrases depend on these outer spaces; a trimmed entry runs two words together.
    EXPECT_EQ(spaced, 74);
}

TEST(Messages, QuestionsAndHintsJoinAsTheWindowsBuildThem)
{
    // Each hint is built from three fragments, a verb, a time class and a severity, and only their
    // own spaces separate the words.
    EXPECT_EQ(msg(MsgId::sMskShow) + msg(MsgId::sMskCurnt) + msg(MsgId::sMskCrtl),
              QStringLiteral("Показать текущие критические события"));
    EXPECT_EQ(msg(MsgId::sMskHide) + msg(MsgId::sMskArchv) + msg(MsgId::sMskWarng),
              QStringLiteral("Скрыть архивные предупреждения"));
    // sCfgCmd_Load ends in a space before the '\r', and sCfgCmdLoadFrm begins the second line and
    // is followed directly by the date.
    EXPECT_EQ(msg(MsgId::sCfgCmd_Load) + "\r" + msg(MsgId::sCfgCmdLoadFrm) + "01.02.2026 10:00",
              QStringLiteral("Вы хотите загрузить архивные данные \rс 01.02.2026 10:00"));
    // sCfgCmdNote is indented by three leading spaces.
    EXPECT_EQ(msg(MsgId::sCfgCmdNote).left(3), QStringLiteral("   "));
    EXPECT_TRUE(msg(MsgId::sUsrPermissns).endsWith(u'?'));
}

TEST(MessageFormat, FillsInOrderAndLeavesFilledTextAlone)
{
    // One case: a format, the strings given to fill it, and the expected result.
    struct Case {
        const char *format;
        QStringList args;
        const char *expected;
    } const cases[] = {
        {"%s на ЗС %s (%d)", {"oper", "Москва", "7"}, "oper на ЗС Москва (7)"},
        {"%d из %d", {"1"}, "1 из %d"},
        {"нет полей", {"x"}, "нет полей"},
        {"%s и %s", {"%s", "b"}, "%s и b"},
    };
    // The cases show that a field with no argument stays as written ("1 из %d"), that unused
    // arguments are ignored, and that inserted text is not scanned for fields again (an argument
    // "%s" stays literal).
    for (const Case &c : cases)
        EXPECT_EQ(duve::msgFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}
