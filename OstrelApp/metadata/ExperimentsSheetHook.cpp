#include "OstrelApp/metadata/ExperimentsSheetHook.h"

namespace ostrel::app {

QDialog* makeExperimentsSheet(const AppContext&, std::int64_t, QWidget*)
{
    // The experiments sheet lives in sheets/ and is built apart; until it is part of the program
    // the button has nothing to open.
    return nullptr;
}

} // namespace ostrel::app
