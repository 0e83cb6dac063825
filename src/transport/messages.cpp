/*
 * Supplies the Russian user-facing message texts, looked up by id, and a formatter that fills %d
 * and %s markers in such texts with strings the caller has already built. msgText maps each MsgId
 * to one fixed literal and returns an empty string for an id that has no case. Many of the texts
 * are pieces: they begin or end with a space, a quote or a bracket so that they can be joined with
 * other text. Those that hold markers are templates for msgFormat. Neither function keeps any
 * state between calls, so the two can be used together in any order.
 */
#include "transport/messages.h"

#include <algorithm>

namespace duve {

// Fills the markers in format from left to right. Each argument in turn replaces the earliest "%d"
// or "%s" found at or after the current search position. The letter after % only marks a slot and
// converts nothing, so every argument must already be text. Once no marker is left, the remaining
// arguments are dropped. Markers past the last argument stay in the result as they are. There is
// no escape form: in "%%d" the second and third characters still form a "%d", and that marker gets
// filled. With an empty argument list, format comes back unchanged.
QString msgFormat(QString format, const QStringList &args)
{
    // Search start for the next marker. It moves past each inserted argument, so a "%d" or "%s"
    // inside an argument is never expanded. Example: "a%sb%dc" with {"%d", "5"}. The first pass
    // fills index 1 and sets from to 3. The second pass finds "%d" at index 4 and gives "a%db5c".
    qsizetype from = 0;
    for (const QString &a : args) {
        // Both marker kinds are searched for separately from the same start, and indexOf gives -1
        // for a kind that does not occur. In "[%d: %s]" d is 1 and s is 5.
        const qsizetype d = format.indexOf(QLatin1String("%d"), from);
        const qsizetype s = format.indexOf(QLatin1String("%s"), from);
        // Picks the earliest marker of either kind. If one search failed, the other result is
        // taken as it is; that is -1 when both failed. Otherwise the smaller index wins, so in
        // "[%d: %s]" the %d at 1 is filled before the %s at 5.
        const qsizetype at = d < 0 ? s : (s < 0 ? d : std::min(d, s));
        // No marker is left, so the loop stops and any further arguments are ignored.
        if (at < 0)
            break;
        // Replaces exactly the two marker characters. An empty argument therefore just deletes its
        // marker, and from then stays at the same index.
        format.replace(at, 2, a);
        // The search resumes right after the inserted text, not after the old marker, because the
        // argument's length can differ from two. For an argument "123" inserted at 4, the next
        // search starts at 7.
        from = at + a.size();
    }
    // Returns the filled copy. format is a by-value parameter, so the caller's own template string
    // is left as it was.
    return format;
}

// Looks up the fixed text for a message id with a single switch. The texts are QStringLiteral
// literals, so no conversion from a narrow encoding runs at call time, and each call returns a
// QString of its own. An id without a case leaves the switch and gets an empty string, because
// there is no default label.
QString msgText(MsgId id)
{
    // Case order has no meaning here. Every label returns at once, so no case falls through into
    // the next. Related ids, such as the twelve month names, sit in separate runs.
    switch (id) {
    case MsgId::sChnRedundCrt:
        // Ends with a space, so whatever is appended directly after it is already separated from
        // the question. The next text is built the same way.
        return QStringLiteral("Вы хотите открыть резервный канал на ЗС ");
    case MsgId::sChnRedundCls:
        return QStringLiteral("Вы хотите закрыть резервный канал на ЗС ");
    case MsgId::sSaveName:
        return QStringLiteral("Запрос сохранения нового наименования");
    case MsgId::sLoadFromZs:
        return QStringLiteral("Синхронизировать с ЗС ");
    case MsgId::sLoadToZs:
        return QStringLiteral("Синхронизировать ЗС ");
    case MsgId::sScriptNoBase:
        return QStringLiteral("В файле циклограммы отсутствует секция описания");
    case MsgId::sSrvRecnctErr:
        return QStringLiteral("Ошибка восстановления канала с сервером ");
    case MsgId::sMyDataChange:
        // The start of a phrase ending in the preposition "о" and a space. The next four texts are
        // in the prepositional case, so each can complete it when joined on.
        return QStringLiteral("Обновление данных о ");
    case MsgId::sMyDataWarnng:
        return QStringLiteral("предупреждениях");
    case MsgId::sMyDataMinor:
        return QStringLiteral("минорных событиях");
    case MsgId::sMyDataMajor:
        return QStringLiteral("мажорных событиях");
    case MsgId::sMyDataCritic:
        return QStringLiteral("критических событиях");
    case MsgId::sLoadNext:
        return QStringLiteral("Продолжить загрузку данных?");
    case MsgId::sAppConnect:
        return QStringLiteral("Подключение к серверу...");
    case MsgId::sTreeLvlBuild:
        return QStringLiteral("Построение уровня ");
    case MsgId::sTreeCurDiag:
        return QStringLiteral("Текущая диагностика");
    case MsgId::sTreeArhDiag:
        return QStringLiteral("Архивная диагностика");
    case MsgId::sTreeSubNode:
        return QStringLiteral("Узлы подсистемы");
    case MsgId::sTreeSubNodeEr1:
        // Holds three markers in the order %d, %s, %s. msgFormat needs three arguments for them,
        // and since the letters are ignored, only the order of the arguments decides where each
        // lands.
        return QStringLiteral("Ошибка создания узлов подсистем типа[%d: %s] %s");
    case MsgId::sTreeSubNodeEr2:
        return QStringLiteral("Продолжить загрузку данных?");
    case MsgId::sTypeZsNofnd:
        return QStringLiteral("Нет описания объекта Земная станция");
    case MsgId::sAlertNoteNew:
        // A label for a new value. The label for the old value that follows starts with a space,
        // so the two can stand one after the other on one line.
        return QStringLiteral("Новое: ");
    case MsgId::sAlertNoteLst:
        return QStringLiteral(" Было: ");
    case MsgId::sEqFileLoadErr1:
        return QStringLiteral("Ошибка загрузки описаний типов объектов.");
    case MsgId::sEqFileLoadErr2:
        return QStringLiteral("Приложение будет выгружено.");
    case MsgId::sEqFileLoading:
        return QStringLiteral("Дозагрузка описаний");
    case MsgId::sSrvReconnect:
        return QStringLiteral("Запрос восстановления канала с сервером ");
    case MsgId::sBldNewAgain:
        return QStringLiteral("Вы хотите повторить ввод нового значения?");
    case MsgId::sLoadObjects:
        return QStringLiteral("Загрузка объектов");
    case MsgId::sShowMimic:
        return QStringLiteral("Показать структуру ЗС ");
    case MsgId::sNoStation:
        // Holds a carriage return between its two sentences, so the text breaks onto a second line
        // wherever a bare \r is shown as a line break.
        return QStringLiteral("Сервер вернул нулевое число ЗС.\rЗавершаю работу.");
    case MsgId::sLogFullHD:
        // Pairs with the next text. This one opens a square bracket and ends with a space, and the
        // next one closes the bracket, so a value placed between them ends up inside the brackets.
        return QStringLiteral("Текущий диск переполнен [св. ");
    case MsgId::sLogFullHDd:
        return QStringLiteral("байт], закрытие файла протокола ");
    case MsgId::sBsLoadFromZs:
        return QStringLiteral("Вы хотите загрузить на сервер базу ЗС ");
    case MsgId::sEqUploadToZs:
        return QStringLiteral("Вы хотите загрузить файлы описания оборудования c сервер на контроллер ЗС ");
    case MsgId::sDirEquip_Err:
        return QStringLiteral("Ошибка создания рабочего каталога ");
    case MsgId::sApp_Cancel:
        return QStringLiteral("Приложение будет завершено.");
    case MsgId::sAppClose:
        return QStringLiteral("Завершить работу приложения?");
    // Three lines of one prompt. The first asks the question, and the other two each start with a
    // button name and a dash followed by what choosing that button does.
    case MsgId::sAppTryAgain1:
        return QStringLiteral("Повторить запрос еще раз?");
    case MsgId::sAppTryAgain2:
        return QStringLiteral("Нет - приложение будет закрыто.");
    case MsgId::sAppTryAgain3:
        return QStringLiteral("Отмена - подождем еще.");
    case MsgId::sAppLoading:
        return QStringLiteral("Загрузка задачи...");
    case MsgId::sBldSelImage:
        return QStringLiteral("Выберите файл изображения объекта");
    case MsgId::sBldFileCpErr1:
        return QStringLiteral("Ошибка копирования файла:");
    case MsgId::sBldFileCpTo:
        return QStringLiteral("в файл:");
    case MsgId::sBldFileCpDel:
        return QStringLiteral("Объект будет удален из структуры ЗС.");
    case MsgId::sBldObjtCnt:
        return QStringLiteral("Объектов: ");
    case MsgId::sBldNewName:
        return QStringLiteral("Введите новое значение");
    case MsgId::sBldNewNameCp:
        return QStringLiteral("Наименование");
    case MsgId::sBldNewNameW:
        return QStringLiteral("Ширина клиентской области:");
    case MsgId::sBldNewNameH:
        return QStringLiteral("Высота клиентской области:");
    case MsgId::sBldSaveCncl:
        return QStringLiteral("отмена сохранения конфигурации");
    case MsgId::sBldSaveXXX:
        // The XXX here is plain text, not a marker. msgFormat looks only for %d and %s, so it
        // leaves this part untouched.
        return QStringLiteral("конфигурация будет сохранена в файл sttn_XXX.ini");
    case MsgId::sBldWidth:
        return QStringLiteral("Ширина");
    case MsgId::sBldHeight:
        return QStringLiteral("Высота");
    case MsgId::sBldNewErName:
        return QStringLiteral("Введено некорректное значение.");
    case MsgId::sDiagPrntCrSz:
        return QStringLiteral("Текущий размер");
    case MsgId::sDiagVAutoOff:
        return QStringLiteral("Выключить автосопровождение по вертикальным осям");
    case MsgId::sDiagVAutoOn:
        return QStringLiteral("Включить автосопровождение по вертикальным осям");
    case MsgId::sDiagALblOff:
        return QStringLiteral("Выключить автометки осей");
    case MsgId::sDiagALblOn:
        return QStringLiteral("Включить автометки осей");
    case MsgId::sDiag3DOff:
        return QStringLiteral("Выключить трехмерное представление");
    case MsgId::sDiag3DOn:
        return QStringLiteral("Включить трехмерное представление");
    case MsgId::sDiagLblOff:
        return QStringLiteral("Скрыть метки значений");
    case MsgId::sDiagLblOn:
        return QStringLiteral("Показать метки значений");
    case MsgId::sBldStructure:
        return QStringLiteral("Стркутура ЗС");
    case MsgId::sBuilder:
        return QStringLiteral("Конструктор");
    case MsgId::sBldSaveChan1:
        return QStringLiteral("Вы изменили отображение по выбранной ЗС.");
    case MsgId::sBldSaveChan2:
        return QStringLiteral("Сохранить изменения?");
    case MsgId::sBldZsUnknown:
        return QStringLiteral("ЗС неопределена");
    case MsgId::sBldSelFile:
        return QStringLiteral("Выберите файл для загрузки");
    case MsgId::sCfgScriptRun:
        return QStringLiteral("Запрос выполнения циклограммы ");
    case MsgId::sCfgScriptFor:
        return QStringLiteral("для ");
    case MsgId::sDiagCreate:
        return QStringLiteral("Создать графики текущей диагностики");
    case MsgId::sDiagLoad:
        return QStringLiteral("Дозагрузить данные из архива?");
    case MsgId::sDiagCurTmi:
        return QStringLiteral("текущая телеметрия");
    case MsgId::sDiagTime:
        return QStringLiteral("Время");
    case MsgId::sDiagClear:
        return QStringLiteral("Удалить графики текущей диагностики");
    case MsgId::sDiagPrmSel:
        return QStringLiteral("Выбрать параметр");
    case MsgId::sDiagPrmAdd:
        return QStringLiteral("Добавить в просмотр");
    case MsgId::sDiagPrmDel:
        return QStringLiteral("Убрать из просмотра");
    case MsgId::sDiagUnknAlrt:
        return QStringLiteral("Сообщение неопределено");
    case MsgId::sDiagSaveTbl:
        return QStringLiteral("Сохранение данных");
    case MsgId::sDiagLoadTbl:
        return QStringLiteral("Загрузка из файла");
    case MsgId::sDiagTblErr1:
        return QStringLiteral("Выбранный файл");
    case MsgId::sDiagTblErr2:
        return QStringLiteral("не содержит ТМИ данного типа оборудования");
    case MsgId::sDiagTblErr3:
        return QStringLiteral("не содержит правильного описания ТМИ данного типа оборудования");
    case MsgId::sCfgCmdLoadFrm:
        // These four pieces carry their own spacing: "с ", " по ", " кол-во: " and " шт.". Range
        // and count values can therefore be joined to them without adding spaces.
        return QStringLiteral("с ");
    case MsgId::sCfgCmdLoadTo:
        return QStringLiteral(" по ");
    case MsgId::sCfgCmdCount:
        return QStringLiteral(" кол-во: ");
    case MsgId::sCfgCmdCounter:
        return QStringLiteral(" шт.");
    case MsgId::sCfgAlrmNote:
        // Leading spaces pad the caption, and the text ends with a colon and a space so that a
        // value can follow it. The command-archive caption further down is built the same way.
        return QStringLiteral("   Архив аварийных сообщений : ");
    case MsgId::sCfgCmdSelZs:
        return QStringLiteral("Выберите ЗС для формирования запроса.");
    case MsgId::sCfgAlrmSelZs:
        return QStringLiteral("Выберите ЗС и оборудование для запроса.");
    case MsgId::sCfgInfo:
        return QStringLiteral("Сделаны изменения, которые нужно отменить или применить.");
    case MsgId::sCfgInfo_Undo:
        return QStringLiteral("Сменить страницу с отменой изменений?");
    case MsgId::sCfgFltrSelct:
        return QStringLiteral("Выберите объект для формирования фильтра текущих тревожных событий.");
    case MsgId::sCfgGetScrpts:
        return QStringLiteral("Запрос списка циклограмм для ");
    case MsgId::sCfgRunScript:
        return QStringLiteral("Вы хотите выполнить циклограмму ");
    case MsgId::sCfgScriptNote:
        return QStringLiteral("Вы хотите запросить описание циклограммы ");
    case MsgId::sCfgNoteScript:
        return QStringLiteral("Запрос описания циклограммы");
    case MsgId::sCfgCnlSetMdM:
        return QStringLiteral("Неопределен исходящий модем спутникового тракта");
    case MsgId::sCfgCnlSetZsS:
        return QStringLiteral("Неопределена входящая ЗС спутникового тракта");
    case MsgId::sCfgCnlSetMdS:
        return QStringLiteral("Неопределен входящий модем спутникового тракта");
    case MsgId::sCfgCnlErCfg1:
        return QStringLiteral("Неверная конфигурация спутникового тракта.");
    case MsgId::sCfgCnlErCfg2:
        return QStringLiteral("В тракте должны использоваться разные модемы.");
    case MsgId::sCfgCnlDelt:
        return QStringLiteral("Выберите спутниковый тракт для удаления.");
    case MsgId::sCfgSndErr_Cpy:
        return QStringLiteral("Ошибка копирования файла тревожной сигнализации");
    case MsgId::sCfgSndTo_File:
        return QStringLiteral("в файл");
    case MsgId::sCfgSndNoSel:
        return QStringLiteral("Выберите объект для настройки звукового сопровождения.");
    case MsgId::sCfgDate_Error:
        return QStringLiteral("Неверное значение даты");
    case MsgId::sCfgDateInvld1:
        return QStringLiteral("Ошибочный временной интервал:");
    case MsgId::sCfgDateInvld2:
        return QStringLiteral("дата и время начала должны быть меньше даты и времени окончания.");
    case MsgId::sTimeLocal:
        return QStringLiteral("Локальное");
    case MsgId::sCfgUsrDelete:
        return QStringLiteral("Запрос удаления пользователя");
    case MsgId::sCfgCnl_Run:
        return QStringLiteral("Вы хотите выпонить:");
    case MsgId::sCfgCnlGet:
        return QStringLiteral("Запрос списка спутниковых трактов");
    case MsgId::sCfgCnlCreate:
        return QStringLiteral("Запрос создания спутникового тракта");
    case MsgId::sCfgCnlDelete:
        return QStringLiteral("Запрос удаления спутникового тракта");
    case MsgId::sCfgCnlSucces:
        return QStringLiteral("Новый спутниковый тракт добавлен успешно.");
    case MsgId::sCfgCnlError:
        return QStringLiteral("Ошибка добавления нового спутникового тракта");
    case MsgId::sCfgCnlModem:
        return QStringLiteral("модем");
    case MsgId::sCfgCnlEqType:
        return QStringLiteral("тип");
    case MsgId::sCfgCnlFrmZS:
        return QStringLiteral("из состава ЗС ");
    case MsgId::sCfgCnlUsed:
        return QStringLiteral("уже используется в спутниковом тракте ");
    case MsgId::sCfgCnlTotal:
        // Holds six %d markers, so msgFormat needs six arguments taken in order of appearance.
        // With fewer arguments, the last markers stay visible as literal "%d".
        return QStringLiteral("(ЗС=%d Тип=%d Номер=%d ЗС=%d Тип=%d Номер=%d)");
    case MsgId::sCfgCnlTimeout:
        return QStringLiteral("Таймаут выполнения запроса ");
    case MsgId::sCfgCnlErrorr:
        return QStringLiteral("Ошибка выполнения запроса");
    case MsgId::sCfgCnlSuccess:
        return QStringLiteral("Запрос выполнен успешно");
    case MsgId::sCfgCnlSetZsM:
        return QStringLiteral("Неопределена исходящая ЗС спутникового тракта");
    case MsgId::sCfgUsrCreate:
        return QStringLiteral("Запрос создания нового пользователя");
    case MsgId::sCfgUsrModify:
        return QStringLiteral("Запрос изменения пароля пользователя");
    case MsgId::sCfgUsrPermsn:
        return QStringLiteral("Запрос установки прав пользователя");
    case MsgId::sCfgUsrGetPrms:
        return QStringLiteral("Запрос прав пользователя");
    case MsgId::sCfgUsrList:
        return QStringLiteral("Запрос списка пользователей");
    case MsgId::sCfgUsrPrms1:
        return QStringLiteral("Для изменений прав доступа выберите ");
    case MsgId::sCfgUsrPrms2:
        return QStringLiteral("пользователя");
    case MsgId::sCfgUsrPrms3:
        return QStringLiteral("земную станцию");
    // The first line of a multi-line instruction. Each of the following six texts begins with "-
    // ", so shown one under another they read as a dash list.
    case MsgId::sCfgUsrCreate_1:
        return QStringLiteral("Для создания нового пользователя необходимо:");
    case MsgId::sCfgUsrCreate_2:
        return QStringLiteral("- ввести имя нового пользователя (не менее 6 символов)");
    case MsgId::sCfgUsrCreate_3:
        return QStringLiteral("- ввести пароль пользователя (не менее 6 символов)");
    case MsgId::sCfgUsrCreate_4:
        return QStringLiteral("- ввести пароль для подтверждения");
    case MsgId::sCfgUsrCreate_5:
        return QStringLiteral("- при необходимости определить для пользователя права администратора");
    case MsgId::sCfgUsrCreate_6:
        return QStringLiteral("- нажать кнопку 'Применить' для формирования запроса серверу");
    case MsgId::sCfgUsrCreate_7:
        return QStringLiteral("- после успешного добавления пользователя определить его права доступа к ЗС сети.");
    // The months March to December. January and February are returned further down, under
    // sArhMonth1 and sArhMonth2, which is harmless because the switch does not depend on case
    // order.
    case MsgId::sArhMonth3:
        return QStringLiteral("Март");
    case MsgId::sArhMonth4:
        return QStringLiteral("Апрель");
    case MsgId::sArhMonth5:
        return QStringLiteral("Май");
    case MsgId::sArhMonth6:
        return QStringLiteral("Июнь");
    case MsgId::sArhMonth7:
        return QStringLiteral("Июль");
    case MsgId::sArhMonth8:
        return QStringLiteral("Август");
    case MsgId::sArhMonth9:
        return QStringLiteral("Сентябрь");
    case MsgId::sArhMonth10:
        return QStringLiteral("Октябрь");
    case MsgId::sArhMonth11:
        return QStringLiteral("Ноябрь");
    case MsgId::sArhMonth12:
        return QStringLiteral("Декабрь");
    case MsgId::sCfgTmiSelct:
        return QStringLiteral("Выберите тип оборудования и ТМИ параметр для редактирования.");
    case MsgId::sCfgUsrShrt1:
        return QStringLiteral("Наименование пользователя должно содержать не менее 6 символов.");
    case MsgId::sCfgUsrShrt2:
        return QStringLiteral("Повторите ввод пользователя.");
    case MsgId::sCfgUsrPsswrd:
        return QStringLiteral("Ошибка! Повторите ввод и подтверждение пароля пользователя.");
    case MsgId::sCfgUsrPsShrt1:
        return QStringLiteral("ПАРОЛЬ пользователя должен содержать не менее 6 символов.");
    case MsgId::sCfgUsrPsShrt2:
        return QStringLiteral("Повторите ввод пароля пользователя.");
    case MsgId::sArhMastrNo:
        return QStringLiteral("Исходящий объект для тракта не определен.");
    case MsgId::sArhMastrSt1:
        return QStringLiteral("Объект ЗС ");
    case MsgId::sArhMastrSt2:
        return QStringLiteral("является исходящим в тракте");
    case MsgId::sArhMastrSt3:
        return QStringLiteral("Для изменения выберите необходимый объект(ЗС или модем) и нажмите данную кнопку");
    case MsgId::sArhMastrNt1:
        return QStringLiteral("Для определения исходящего объекта тракта");
    case MsgId::sArhMastrNt2:
        return QStringLiteral("выберите тракт и выделите ЗС или необходимое оборудование из ее состава.");
    case MsgId::sArhMastrNt3:
        // Quote pieces: this text ends in an opening quote. The next starts by closing that quote
        // and ends by opening another, so names joined between them appear quoted.
        return QStringLiteral("Назначить объект '");
    case MsgId::sArhMastrNt4:
        return QStringLiteral("' в качестве исходящего для тракта '");
    case MsgId::sArhNameEdit:
        return QStringLiteral("Редактирование");
    case MsgId::sArhNameNew:
        return QStringLiteral("Наименование тракта");
    case MsgId::sArhChannl:
        return QStringLiteral("Тракт");
    case MsgId::sArhSohw:
        return QStringLiteral("Показать");
    case MsgId::sArhHide:
        return QStringLiteral("Скрыть");
    case MsgId::sArhCalndr:
        return QStringLiteral(" календарь");
    case MsgId::sArhMonth1:
        return QStringLiteral("Январь");
    case MsgId::sArhMonth2:
        return QStringLiteral("Февраль");
    case MsgId::sArhLoading:
        return QStringLiteral("загрузка");
    case MsgId::sArhBreak:
        return QStringLiteral("Прервать");
    case MsgId::sArhNext:
        return QStringLiteral("Продолжить");
    case MsgId::sArhNextNm:
        return QStringLiteral(" загрузку архива");
    case MsgId::sArhEqHide:
        return QStringLiteral("Скрыть выбранные объекты");
    // Same quote pattern as above. Each first piece ends in an opening quote, and each second
    // piece ends in one as well, so a closing quote has to come from text appended after it.
    case MsgId::sArhEqDel1:
        return QStringLiteral("Вы хотите удалить объект '");
    case MsgId::sArhEqDel2:
        return QStringLiteral("из состава тракта '");
    case MsgId::sArhEqAdd1:
        return QStringLiteral("Вы хотите добавить объект '");
    case MsgId::sArhEqAdd2:
        return QStringLiteral("в состав тракта '");
    case MsgId::sArhChnSel:
        return QStringLiteral("Выберите спутниковый тракт для изменений.");
    case MsgId::sArhAllDel1:
        return QStringLiteral("Вы хотите удалить все объекты ЗС '");
    case MsgId::sArhAllDel2:
        return QStringLiteral("из числа объектов, используемых в спутниковых трактах?");
    case MsgId::sArhAllAdd1:
        return QStringLiteral("Вы хотите добавить в тракт '");
    case MsgId::sArhAllAdd2:
        return QStringLiteral("все невыделенные объекты ЗС ");
    case MsgId::sArhAllDelt:
        return QStringLiteral("Вы действительно хотите удалить все объекты из состава имеющихся трактов?");
    case MsgId::sArhChnDel:
        return QStringLiteral("Вы хотите удалить спутниковый тратк '");
    case MsgId::sMySqlAgn:
        return QStringLiteral("Продолжить попытки чтения БД?");
    case MsgId::sMySqlErr:
        return QStringLiteral("Ошибка запроса к архиву: ");
    case MsgId::sMySqlAgain1:
        // Button explanations, each starting with the button name and a dash. The extra spaces
        // after "Да" line its dash up with the ones after "Нет" and "Отмена".
        return QStringLiteral("Да  - Повторить дозагрузку текущего объекта");
    case MsgId::sMySqlAgain2:
        return QStringLiteral("Нет - Перейти к дозагрузке следующего объекта");
    case MsgId::sMySqlAgain3:
        return QStringLiteral("Отмена - Прекратить дозагрузку данных из архива.");
    case MsgId::sTmiView:
        return QStringLiteral("просмотр");
    case MsgId::sTmiPause:
        return QStringLiteral("пауза...");
    case MsgId::sArhNoEquip:
        return QStringLiteral("Список выбранного оборудования для загрузки архива пуст.");
    case MsgId::sArhWaiting:
        return QStringLiteral("ждем");
    // Result-code descriptions written in lowercase and without a leading label. They read as a
    // continuation of other text, for example after the "Ошибка: " text further down. The
    // unknown-code text also begins with a space.
    case MsgId::sRslBadAnswer:
        return QStringLiteral("некорректное значение параметра в ответе устройства");
    case MsgId::sRslBadCommnd:
        return QStringLiteral("некорректное значение параметра в запросе");
    case MsgId::sRslNotSettng:
        return QStringLiteral("требумое значение установить не удалось");
    case MsgId::sRslErrExecut:
        return QStringLiteral("ошибка выполнения команды");
    case MsgId::sRslFileNoFound:
        return QStringLiteral("запрашиваемый файл не найден");
    case MsgId::sRslUndefined:
        return QStringLiteral(" неизвестный код возврата");
    case MsgId::sSrvNoConnect:
        return QStringLiteral("Ошибка канала связи");
    case MsgId::sSrvCheck:
        return QStringLiteral("Проверка соединения с сервером.");
    case MsgId::sFileEr:
        return QStringLiteral("Тестовый звуковой файл не существует:");
    case MsgId::sTestEr:
        return QStringLiteral("Ошибка теста звукового файла аварийной сигнализации:");
    case MsgId::sIdnt1:
        return QStringLiteral("Нет связи с сервером: ");
    case MsgId::sIdnt2:
        return QStringLiteral("Продолжение загрузки");
    case MsgId::sIdnt3:
        return QStringLiteral("Инициализация данных");
    case MsgId::sRslOkey:
        return QStringLiteral("Успешно");
    case MsgId::sRslPswrd:
        return QStringLiteral("Неверный пароль или имя пользователя");
    case MsgId::sRslSnmpEr:
        return QStringLiteral("таймаут ожидания ответа от ЗС");
    case MsgId::sRslPerms:
        return QStringLiteral("нет прав доступа к объекту");
    case MsgId::sRslExistUsr:
        return QStringLiteral("пользователь уже существует");
    case MsgId::sRslUnknUsr:
        return QStringLiteral("неизвестный пользователь");
    case MsgId::sRslExistStn:
        return QStringLiteral("ЗС уже существет");
    case MsgId::sRslUnknStn:
        return QStringLiteral("неизвестная ЗС");
    case MsgId::sRslErrServ:
        return QStringLiteral("ошибка выполнения запроса сервером");
    case MsgId::sRslUnknCmd:
        return QStringLiteral("неверная команда управления");
    case MsgId::sRslNotBlock:
        return QStringLiteral("объект не заблокирован");
    case MsgId::sRslInvlBlck:
        return QStringLiteral("ошибка блокировки (объект заблокирован другим пользователем)");
    case MsgId::sRslUnknEqNum:
        return QStringLiteral("неверный номер оборудования");
    case MsgId::sRslAgntTmout:
        return QStringLiteral("таймаут ожидания ответа агентом SNMP");
    case MsgId::sRslEqTimeout:
        return QStringLiteral("таймаут выполнения команды устройством");
    case MsgId::sRslNotRemote:
        return QStringLiteral("устройство не в режиме удаленного управления");
    case MsgId::sFltrSttn:
        return QStringLiteral("ЗС(*фильтр*)");
    case MsgId::sFltrEqp:
        return QStringLiteral("Оборудование(*тип*)");
    case MsgId::sFltrEqpN:
        return QStringLiteral("Оборудование(*номер*)");
    case MsgId::sRslSuccess:
        return QStringLiteral("Запрос успешно выполнен.");
    case MsgId::sRslBadReslt:
        return QStringLiteral("Отрицательный результат выполнения запроса.");
    case MsgId::sRslError:
        return QStringLiteral("Ошибка: ");
    case MsgId::sPrntChann:
        return QStringLiteral("Спутниковые тракты");
    case MsgId::sEvntFrom:
        return QStringLiteral("Архивные аварийные события");
    case MsgId::sCommnd:
        return QStringLiteral("Архивные команды управления");
    case MsgId::sCriticality:
        return QStringLiteral("Критичность");
    case MsgId::sNormal:
        return QStringLiteral("Норма");
    case MsgId::sWarning:
        return QStringLiteral("Предупреждение");
    case MsgId::sMinor:
        return QStringLiteral("Минорный");
    case MsgId::sMajor:
        return QStringLiteral("Мажорный");
    case MsgId::sCritical:
        return QStringLiteral("Критический");
    case MsgId::sUndef:
        return QStringLiteral("Неопределенный");
    case MsgId::sSelSttn:
        return QStringLiteral("Выберите в списке аварий ЗС для построения фильтра");
    case MsgId::sFltr:
        return QStringLiteral("Фильтр текущих аварий по выбранной ЗС");
    case MsgId::sFltrClr:
        return QStringLiteral("Снять фильтр текущих аварий по ЗС ");
    case MsgId::sBDateDn:
        return QStringLiteral("Дата(по убыванию)");
    case MsgId::sBDateUp:
        return QStringLiteral("Дата(по возрастанию)");
    case MsgId::sETime:
        return QStringLiteral("Окончание");
    case MsgId::sETimeDn:
        return QStringLiteral("Окончание(по убыванию)");
    case MsgId::sETimeUp:
        return QStringLiteral("Окончание(по возрастанию)");
    case MsgId::sSndBlk:
        return QStringLiteral("Заблокировать звук");
    case MsgId::sSndUnBlk:
        return QStringLiteral("Разблокировать звук");
    case MsgId::sBind:
        return QStringLiteral("Вернуть в клиентское окно");
    case MsgId::sUnBind:
        return QStringLiteral("Выделить в отдельное окно");
    case MsgId::sEvntCur:
        return QStringLiteral("Текущие аварийные события");
    case MsgId::sEvntTo:
        return QStringLiteral("Cнятые аварийные события");
    case MsgId::sInList:
        // Both this text and the next start with a space and end with a colon, so counts appended
        // after each of them stay on one line.
        return QStringLiteral(" [в списке:");
    case MsgId::sTotal:
        return QStringLiteral(" всего:");
    case MsgId::sPrntArh:
        return QStringLiteral("Архив");
    case MsgId::sPrmAgain:
        return QStringLiteral("разрешить повторную выдачу команды управления.");
    case MsgId::sWait:
        return QStringLiteral("ждем еще ответа сервера");
    case MsgId::sPrmNewVal:
        return QStringLiteral("Новое значение параметра");
    case MsgId::sPrmBadVal:
        return QStringLiteral("является некорректным:");
    case MsgId::sPrmSetting:
        return QStringLiteral("Вы хотите установить новое значение параметра:");
    case MsgId::sPrmModeUndf:
        return QStringLiteral("Данный режим не может быть установлен.");
    case MsgId::sPrmTotalDiag:
        return QStringLiteral("Запросить полную диагностическую информацию по данному оборудованию?");
    case MsgId::sPrmLog:
        return QStringLiteral("Протоколирование состояния объекта ");
    case MsgId::sPrmLogOn:
        return QStringLiteral("включено");
    case MsgId::sPrmLogOff:
        return QStringLiteral("выключено");
    case MsgId::sPrmLogPause:
        return QStringLiteral("приостановлено");
    case MsgId::sBTime:
        return QStringLiteral("Начало");
    case MsgId::sBTimeDn:
        return QStringLiteral("Начало(по убыванию)");
    case MsgId::sBTimeUp:
        return QStringLiteral("Начало(по возрастанию)");
    case MsgId::sCurLevel:
        return QStringLiteral("Текущий тревожный уровень - ");
    case MsgId::sSaveInBs:
        return QStringLiteral("Число отличий от эталонна ");
    case MsgId::sSinkBase:
        return QStringLiteral("Нажатие кнопки инициирует запрос синхронизации параметров");
    case MsgId::sTmiTime:
        return QStringLiteral("Время последней ТМИ");
    case MsgId::sPrmEdited:
        return QStringLiteral("Изменяемый параметр");
    case MsgId::sPrmDenied:
        // Holds markers in the order %s, %s, %d, filled by three arguments from left to right. The
        // "#" before the last marker is kept as literal text in front of the number.
        return QStringLiteral("Пользователь %s не имеет прав изменения настроек оборудования данной ЗС %s #%d.");
    case MsgId::sPrmDenied1:
        return QStringLiteral("У Вас нет прав изменять данные!");
    case MsgId::sPrmDenied2:
        return QStringLiteral("не имеет прав доступа к ЗС ");
    case MsgId::sPrmBlocked:
        return QStringLiteral("Данное оборудование уже заблокировано");
    case MsgId::sPrmThisEqp:
        return QStringLiteral("Выбранное оборудование");
    case MsgId::sPrmNotResp1:
        return QStringLiteral(" не отвечает на запросы.");
    case MsgId::sPrmNotResp2:
        return QStringLiteral("Вы хотите изменять настройки данного оборудования?");
    case MsgId::sPrmCloseEdt:
        return QStringLiteral("Закрыть режим редактирования");
    case MsgId::sPrmOpenEdt:
        return QStringLiteral("Включить режим редактирования");
    case MsgId::sPrmNotAnswer:
        return QStringLiteral("Еще не получен ответ на предыдущую команду управления:");
    case MsgId::sPrmNotWait:
        return QStringLiteral("Сбросить ожидание ответа?");
    case MsgId::sPrmUnBlockg:
        // Holds six markers that mix %d and %s. msgFormat ignores the letter, so only the order of
        // the arguments matters.
        return QStringLiteral("Запрос[%d] ИД[%d] ЗС[%d:%s] разблокировки устройства #%d тип %d");
    case MsgId::sPrmCntrl:
        return QStringLiteral("Запрос ");
    case MsgId::sPrmCntrlBlk:
        return QStringLiteral("блокировки объекта");
    case MsgId::sPrmCntrlUBlk:
        return QStringLiteral("разблокировки объекта");
    case MsgId::sPrmControl:
        return QStringLiteral("управления объектом");
    case MsgId::sPrmSynchro:
        return QStringLiteral("синхронизации параметров объекта");
    case MsgId::sPrmConfirm:
        return QStringLiteral("подтверждения текщего значения параметра");
    case MsgId::sPrmState:
        return QStringLiteral("состояния объекта");
    case MsgId::sObjName:
        return QStringLiteral("наименования объекта");
    case MsgId::sBaseFromZs:
        return QStringLiteral("загрузки базы с ЗС ");
    case MsgId::sBaseToZs:
        return QStringLiteral("загрузки базы на ЗС ");
    case MsgId::sEquipToZs:
        return QStringLiteral("загрузки файлов описания на ЗС ");
    case MsgId::sRegUser:
        return QStringLiteral("регистрации пользователя");
    case MsgId::sNewError:
        // Holds one %d marker and ends with an opened square bracket, leaving room for text
        // appended after the formatted result.
        return QStringLiteral("ТИП[%d] ошибка выделения памяти [");
    case MsgId::sMode:
        return QStringLiteral("Режим функционирования");
    case MsgId::sModeNotInst:
        return QStringLiteral("не установлен");
    case MsgId::sModeWork:
        return QStringLiteral("рабочий");
    case MsgId::sModeMaintnc:
        return QStringLiteral("технологический");
    case MsgId::sModeUndef:
        return QStringLiteral("неопределенный");
    case MsgId::sDateErr:
        return QStringLiteral("Дата не определена");
    case MsgId::sPropLoadErr1:
        return QStringLiteral("Ошибка создания потока загрузки описаний типов.");
    case MsgId::sPropLoadErr2:
        return QStringLiteral("Приложение будет закрыто.");
    case MsgId::sParametr:
        return QStringLiteral("Параметр");
    case MsgId::sValue:
        return QStringLiteral("Значение");
    case MsgId::sPrmBind:
        return QStringLiteral("Закрепить окно за данным объектом");
    case MsgId::sPrmUnbind:
        return QStringLiteral("Снять закрепление за данным объектом");
    case MsgId::sPrmUndo1:
        return QStringLiteral("Некоторые параметры были изменены.");
    case MsgId::sPrmUndo2:
        return QStringLiteral("Отменить все изменения?");
    case MsgId::sAlrmErase:
        return QStringLiteral("Вы хотите удалить все неактивные аварийные события?");
    case MsgId::sPrmBlocking:
        // Holds seven markers: five %d and two %s, matched to arguments strictly by position.
        return QStringLiteral("Запрос[%d] ИД[%d] блокировки устройства #%d тип[%d : %s] ЗС[%d : %s]");
    case MsgId::sAlert:
        return QStringLiteral("Тревога");
    case MsgId::sNumber:
        return QStringLiteral("номер");
    case MsgId::sSttnUnknown:
        // Three forms of the same word, each with a leading space. They carry feminine, neuter and
        // masculine endings, to agree with the word they follow.
        return QStringLiteral(" неопределена");
    case MsgId::sEqUnknown:
        return QStringLiteral(" неопределено");
    case MsgId::sNumUnknown:
        return QStringLiteral(" неопределен");
    case MsgId::sAnswer:
        return QStringLiteral("Ответ на запрос ");
    case MsgId::sPacketRecv:
        return QStringLiteral("Получены данные ");
    case MsgId::sRetCode:
        return QStringLiteral("Код возврата ");
    case MsgId::sGetAlrmTbl:
        return QStringLiteral("Запрос списка аварийных событий");
    case MsgId::sGetSttnList:
        return QStringLiteral("Запрос списка ЗС");
    case MsgId::sGetSttnEqu:
        return QStringLiteral("Запрос состава ЗС");
    case MsgId::sUnknown:
        return QStringLiteral("Неопределено");
    case MsgId::sEqBlocked:
        return QStringLiteral("Oборудование заблокировано другим пользователем");
    case MsgId::sEqUnBlocked:
        return QStringLiteral("Oборудование разблокировано другим пользователем");
    case MsgId::sEqNoFound:
        return QStringLiteral("Оборудование не найдено");
    case MsgId::sTypeNoFound:
        return QStringLiteral("Тип оборудования не найден");
    case MsgId::sWYouLike:
        return QStringLiteral("Вы хотите ");
    case MsgId::sTblAdd:
        return QStringLiteral("добавить новую строку в таблицу ");
    case MsgId::sTblDel:
        return QStringLiteral("удалить выделенную строку из таблицы ");
    case MsgId::sGetTable:
        return QStringLiteral("Запрос параметров из таблицы ");
    case MsgId::sAtten:
        return QStringLiteral("Внимание");
    case MsgId::sStop:
        return QStringLiteral("Стоп");
    case MsgId::sApply:
        return QStringLiteral("Применить");
    case MsgId::sCreate:
        return QStringLiteral("Создать");
    case MsgId::sQuit:
        return QStringLiteral("Вы хотите прекратить работу приложения?");
    case MsgId::sYes:
        return QStringLiteral("Да");
    case MsgId::sNo:
        return QStringLiteral("Нет");
    case MsgId::sCancel:
        return QStringLiteral("Отменить");
    case MsgId::sStation:
        return QStringLiteral("ЗС");
    case MsgId::sObject:
        return QStringLiteral("Объект");
    case MsgId::sEquip:
        return QStringLiteral("Оборудование");
    case MsgId::sUsers:
        return QStringLiteral("Пользователь");
    case MsgId::sSttnNoOpenIni:
        return QStringLiteral("Ошибка открытия файла конфигурации запрашиваемой ЗС");
    case MsgId::sSttnFileTmout:
        return QStringLiteral("Таймаут загрузки файла '");
    case MsgId::sSttnLoadErr:
        return QStringLiteral("Ошибка загрузки файла '");
    case MsgId::sSttnFileRepeat:
        return QStringLiteral("Запросить повторно?");
    case MsgId::sSttnYes:
        return QStringLiteral("повторить запрос");
    case MsgId::sSttnNext:
        return QStringLiteral("запросить следующий");
    case MsgId::sSttnCancel:
        return QStringLiteral("прекратить запросы файлов");
    case MsgId::sLoadBmpFile:
        return QStringLiteral("Загрузка файлов изображений...");
    case MsgId::sLoadEqFileAgn1:
        return QStringLiteral("Повторить запрос файла?");
    case MsgId::sLoadEqFileAgn2:
        return QStringLiteral("Да - повторяем запрос");
    case MsgId::sLoadEqFileAgn3:
        return QStringLiteral("Нет - запрашиваем следующий");
    case MsgId::sLoadEqFileAgn4:
        return QStringLiteral("Отмена - пропускаем удаленную загрузку файлов");
    case MsgId::sLoadEqFileNm:
        return QStringLiteral("файла описания ");
    case MsgId::sSttnNoIniFile:
        return QStringLiteral("Отсутствует файл конфигурации ЗС ");
    case MsgId::sLoadTypeList:
        return QStringLiteral("Загрузка списка типов...");
    case MsgId::sLoadTypeErr:
        return QStringLiteral("Ошибка загрузки списка типов объектов: ");
    case MsgId::sLoadTypeError:
        return QStringLiteral("Ошибка загрузки типа ");
    case MsgId::sLoadNodeNet:
        return QStringLiteral("Построение узлов сети ЗС...");
    case MsgId::sLoadNodeSttn:
        return QStringLiteral("Построение узлов ЗС...");
    case MsgId::sLoadSttnAlrt:
        return QStringLiteral("Загрузка аварийных событий ЗС...");
    case MsgId::sLoadEqFile:
        return QStringLiteral("Загрузка файлов описания оборудования...");
    case MsgId::sLoadIniFile:
        return QStringLiteral("Загрузка файлов конфигурации ЗС...");
    case MsgId::sCfgCmdNote:
        return QStringLiteral("   Архив команд управления : ");
    case MsgId::sCfgCmdNoteLd:
        return QStringLiteral("загрузка...");
    case MsgId::sCfgTime_Error:
        return QStringLiteral("Неверное значение времени");
    case MsgId::sCfgServrTime:
        return QStringLiteral("Время сервера");
    case MsgId::sCfgCmd_Load:
        return QStringLiteral("Вы хотите загрузить архивные данные ");
    case MsgId::sUsrPermissns:
        return QStringLiteral("Запросить права доступа у сервера?");
    case MsgId::sMySqlCnct:
        return QStringLiteral("Ошибка подключения к архиву: ");
    case MsgId::sArhLoadAgn1:
        return QStringLiteral("Ответ на запрос архива еще не получен.");
    case MsgId::sArhLoadAgn2:
        return QStringLiteral("Продолжить ожидание?");
    case MsgId::sMskShow:
        // Show and hide prefixes that end with a space. The event-kind texts below begin with a
        // space, and the current, closed and archive texts are bare words, so the pieces join
        // without further spacing rules.
        return QStringLiteral("Показать ");
    case MsgId::sMskHide:
        return QStringLiteral("Скрыть ");
    case MsgId::sMskCrtl:
        return QStringLiteral(" критические события");
    case MsgId::sMskMajor:
        return QStringLiteral(" мажорные события");
    case MsgId::sMskMinor:
        return QStringLiteral(" минорные события");
    case MsgId::sMskWarng:
        return QStringLiteral(" предупреждения");
    case MsgId::sMskCurnt:
        return QStringLiteral("текущие");
    case MsgId::sMskClosd:
        return QStringLiteral("снятые");
    case MsgId::sMskArchv:
        return QStringLiteral("архивные");
    case MsgId::sLogMsg:
        return QStringLiteral("Протокол работы приложения");
    case MsgId::sLogTmi:
        return QStringLiteral("Полученные данные от сервера");
    case MsgId::sMail:
        return QStringLiteral("Почтовые сообщения");
    case MsgId::sEvents:
        return QStringLiteral("События");
    // Captions for ascending and descending order of the time column, in the same pattern as the
    // start and end time pairs above.
    case MsgId::sTimeUp:
        return QStringLiteral("Время(по возрастанию)");
    case MsgId::sTimeDn:
        return QStringLiteral("Время(по убывыанию)");
    }
    // Reached only for an id that has no case above, including values outside the declared
    // enumerators. Callers then get an empty string, not an error text.
    return QString();
}

} // namespace duve
