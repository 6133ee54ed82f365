#pragma once

#include "WindowNoteModel.h"

namespace ovra {

class SupabaseManager;

/// The window's note while the session's refreshes keep failing without the auth service
/// refusing it (no network, or something in front of the back end refusing for a while): the
/// user stays signed in, nothing is removed, and Ovra keeps trying by itself.
class BackEndStatus : public WindowNoteModel
{
    Q_OBJECT
public:
    explicit BackEndStatus(SupabaseManager& supabase, QObject* parent = nullptr);

    bool shown() const override;
    QString title() const override;
    QString message() const override;

protected:
    QCoro::Task<> tryAgain() override;

private:
    SupabaseManager& m_supabase;
};

} // namespace ovra
