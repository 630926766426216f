// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "gui/RecordTableView.h"
#include "widgets/CommandGuard.h"
#include "widgets/SkinnedWindow.h"

#include "accounts/Session.h"
#include "book/UnreadRows.h"
#include "core/Text.h"

#include <QList>
#include <QPoint>
#include <QPointer>

#include <memory>

namespace Ui
{
    class RecordBookWindow;
}
class FindBar;
class IdleWatcher;
class QLabel;
class RecordTableModel;
class RowMenu;
class SecretClipboard;
class TableHistory;
class TipBox;
class UnlockBox;

// The main window: the signed-in user's record table and its commands.
class RecordBookWindow : public SkinnedWindow
{
    Q_OBJECT
public:
    // Takes over the signed-in session: the account and its opened store, closed with the window.
    explicit RecordBookWindow(Session session = Session(), QWidget* parent = nullptr);
    ~RecordBookWindow() override;

    void onCreated() override;
    void onDestroying() override;

    RecordTableView* table() const;
    const Text& account() const { return m_session.account(); }
    TipBox* tipBox() const { return m_tipBox; }
    bool isHiding() const;
    // Whether the table holds changes that its store does not have: the history is away from where the
    // table was last saved or loaded.
    bool hasUnsavedChanges() const;
    TableHistory* history() const { return m_history; }
    FindBar* findBar() const { return m_findBar; }
    SecretClipboard* secretClipboard() const { return m_clipboard; }
    RowMenu* rowMenu() const { return m_rowMenu.get(); }
    // The left button is down over this window; the table selects rows by dragging then.
    bool isLeftButtonHeld() const { return m_leftButtonHeld; }

    void prepareRecordBook();
    void addRecordRow();
    // Deletes the marked rows; asks first when one of them is out of sight, or always (the Delete key).
    enum class DeleteQuestion { IfOutOfSight, Always };
    void deleteSelectedRecords(DeleteQuestion question = DeleteQuestion::IfOutOfSight);
    void clearRecordBook();
    // Undoes the last change to the rows (Ctrl+Z, the row menu's "撤销…"), or does it again (Ctrl+Y).
    void undo();
    void redo();
    void setPasswordHiding();
    void loadRecordBook();
    void saveRecordBook();
    // Lists the earlier versions every save keeps and loads the one chosen, as 读取 loads the store.
    void loadKeptVersion();
    void exportAccounts();
    void importAccounts();
    // Refused in hiding mode, like the other editing commands: the cell holds the mask then.
    void generatePassword(int row);
    void checkPasswords();
    // Sorts the rows by a column (1-based): ascending, descending when sorted ascending by it already.
    void sortByColumn(int column);

    void toggleRowSelection(int row, int column);
    void dragSelectRow(HoverEvent event, int row);
    void showRowMenu(int row, int column);
    void copyCellText(int row, int column);
    void openRecordAddress(int row, int column);
    // The export and import dialogs' first folder: the run directory of a portable copy; for an installed
    // one the documents folder, then the folder of the last file chosen.
    QString dialogFolder() const;

    // Lock when away and the login password (RecordBookAccount.cpp).
    void lockBook();
    bool isLocked() const { return m_lockCover != nullptr; }
    UnlockBox* unlockBox() const;
    IdleWatcher* idleWatcher() const { return m_idle; }
    void changePassword();
    // 关于: version, licence, third-party components, where the source is.
    void showAbout();

protected:
    bool mayClose() override;

private:
    RecordTableModel& model() const;
    void setEditingButtonsEnabled(bool enabled);
    void showHistoryStep();
    // Ctrl+S, Ctrl+N, Delete and Ctrl+L (RecordBookKeys.cpp).
    void setupKeys();
    void deleteByKey();
    void importCsv(const QString& path);
    // Column titles sort when clicked, Ctrl+1 to Ctrl+9 from the keyboard.
    void prepareSorting();
    void recoverRecordBook(const QString& loadError);
    bool adoptNewPassword(); // after a change of the login password in another copy
    // False when the store holds rows the table never showed and the user did not choose to save anyway.
    bool confirmUnreadRows();
    void copyCell(int row, int column, const QPoint& tipAt);
    // A double-click and a click on 打开网址 leave the row's mark as it was before their press.
    void restoreMarkOfLastPress(int row);
    void setupLock();
    // Locked: the commands refuse, the controls take no input, the table shows no row to anyone.
    void setLockedState(bool locked);
    void unlockBook();
    void dropRecords();
    bool restoreRecords(SecureBytes password, QString* error);
    void endLock();

    std::unique_ptr<Ui::RecordBookWindow> m_ui;
    // The signed-in user's session: the store's key was derived once, at sign-in.
    Session m_session;
    TipBox* m_tipBox = nullptr;
    TableHistory* m_history = nullptr;
    SecretClipboard* m_clipboard = nullptr;
    FindBar* m_findBar = nullptr;
    std::unique_ptr<RowMenu> m_rowMenu;
    // The row the row menu was opened on, and the ids of its items.
    int m_menuRow = 0;
    int m_deleteMenuItem = 0;
    int m_undoMenuItem = 0;
    int m_generateItem = 0;
    // The row the last press marked or unmarked, and its mark before.
    int m_lastPressRow = 0;
    bool m_lastPressWasMarked = false;
    QString m_lastDialogFolder;
    bool m_clearTextTold = false; // export has said, this session, that its file holds passwords in clear
    // Whether the store's rows reached the table since sign-in, and the guard of the earlier versions' box.
    UnreadRows m_unreadRows;
    CommandGuard m_keptVersionGuard;
    bool m_leftButtonHeld = false;
    IdleWatcher* m_idle = nullptr;
    QLabel* m_lockCover = nullptr; // present while locked
    QPointer<UnlockBox> m_unlockBox;
    // What a lock that dropped the rows must bring back.
    struct DroppedRecords {
        bool dropped = false;
        bool hadRows = false;
        bool knewVersion = false; // the store on disk was the version last read or written
        int scroll = 0;
    } m_dropped;
    // Shut while the book is locked: every command refuses to run, through its guard or by asking it.
    CommandGate m_gate;
    QList<QPointer<QWidget>> m_lockDisabled; // the controls the lock disabled
    // One per command that a nested loop (a box, a dialog) can be re-triggered from.
    CommandGuard m_deleteGuard { m_gate }, m_clearGuard { m_gate }, m_hidingGuard { m_gate }, m_loadGuard { m_gate },
        m_saveGuard { m_gate }, m_exportGuard { m_gate }, m_importGuard { m_gate }, m_openAddressGuard { m_gate },
        m_changePasswordGuard { m_gate };
    CommandGuard m_unlockGuard; // the one command of a locked book
};
