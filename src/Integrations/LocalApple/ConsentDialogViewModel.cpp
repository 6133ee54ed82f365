#include "ConsentDialogViewModel.h"

namespace ovra {

ConsentDialogViewModel::ConsentDialogViewModel(QObject* parent) : QObject(parent) {}

QString ConsentDialogViewModel::title() const
{
    return tr("Enable iMessage Integration");
}

QString ConsentDialogViewModel::experimentalTag() const
{
    return tr("Experimental Feature");
}

QString ConsentDialogViewModel::consentIntro() const
{
    return tr("By enabling this feature, OVRA will:");
}

QStringList ConsentDialogViewModel::consentPoints() const
{
    return {tr("Read your local Messages database"), tr("Index message text for search"),
            tr("Store an encrypted copy on your device")};
}

QString ConsentDialogViewModel::guaranteeIntro() const
{
    return tr("Privacy guarantees:");
}

QStringList ConsentDialogViewModel::guaranteePoints() const
{
    return {tr("No data ever leaves your device"),
            tr("Read-only \u2014 cannot send or modify messages"),
            tr("You can delete all data at any time")};
}

QString ConsentDialogViewModel::footer() const
{
    return tr("This feature may break with future updates. If the Messages database format "
              "changes, OVRA will automatically disable this feature.");
}

QString ConsentDialogViewModel::cancelText() const
{
    return tr("Cancel");
}

QString ConsentDialogViewModel::consentText() const
{
    return tr("I Understand, Enable");
}

void ConsentDialogViewModel::consent()
{
    Q_EMIT consented();
}

void ConsentDialogViewModel::cancel()
{
    Q_EMIT cancelled();
}

} // namespace ovra
