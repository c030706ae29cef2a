#pragma once
// Puts the suite's standard dialogs behind the journal's UI hooks: messages and Yes/No
// questions through platform::ui::MessageDlg, text input through platform::ui::InputQuery, the
// hourglass as Qt's override cursor. A program calls it once after creating its application
// object; the tests keep their own recording hooks instead.

namespace journal {

void InstallUiHooks();

}  // namespace journal
