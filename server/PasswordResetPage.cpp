#include "PasswordResetPage.h"

#include "AuthService.h"
#include "Crypto.h"
#include "OAuthStateStore.h"
#include "RequestCookie.h"
#include "ServerOptions.h"
#include "Text.h"

#include <QRegularExpression>

namespace ovra::server {

namespace {
const QByteArray kCookie = "ovra_reset";
/// As the app asks at sign-up: user-perceived characters, so eight emoji are eight.
constexpr int kMinimumPasswordLength = 8;

const QString kStyle = QStringLiteral(
    "body{margin:0;background:#f5f5f7;color:#1d1d1f;font:16px/1.5 system-ui,sans-serif}"
    "main{max-width:24rem;margin:4rem auto;padding:2rem;background:#fff;border-radius:12px}"
    "h1{margin:0 0 1rem;font-size:1.4rem}"
    "label{display:block;margin:1rem 0 .25rem}"
    "input{width:100%;box-sizing:border-box;padding:.5rem;font:inherit}"
    "button{margin-top:1.5rem;padding:.5rem 1.25rem;font:inherit}"
    ".problem{color:#c0271d}.hint{color:#6e6e73;font-size:.9rem}");

QString paragraph(const QString& text, const QString& cssClass = {})
{
    const QString open = cssClass.isEmpty() ? QStringLiteral("<p>")
                                            : QStringLiteral("<p class=\"%1\">").arg(cssClass);
    return open + text.toHtmlEscaped() + "</p>\n";
}

/// A whole page; `content` is HTML whose outside texts are escaped already.
ApiResponse page(int status, const QString& title, const QString& content)
{
    ApiResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.headers = {{"Cache-Control", "no-store"},
                 {"X-Frame-Options", "DENY"},
                 {"Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                  "frame-ancestors 'none'; base-uri 'none'"},
                 {"Referrer-Policy", "no-referrer"},
                 {"X-Content-Type-Options", "nosniff"}};
    r.body =
        QStringLiteral("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, "
                       "initial-scale=1\">\n<title>%1 - Ovra</title>\n<style>%2</style>\n"
                       "</head>\n<body>\n<main>\n<h1>%1</h1>\n%3</main>\n</body>\n</html>\n")
            .arg(title.toHtmlEscaped(), kStyle, content)
            .toUtf8();
    return r;
}

ApiResponse linkUnusable()
{
    return page(
        403, "This link no longer works",
        paragraph("It was used already, a newer mail replaced it, or it has expired.") +
            paragraph("To get a new link, choose \u201cForgot password?\u201d on Ovra\u2019s "
                      "sign-in screen."));
}

ApiResponse formExpired()
{
    return page(403, "This form has expired",
                paragraph("It was not sent from the page that the link in your mail opened in "
                          "this browser, or the browser was closed since.") +
                    paragraph("Open the link in your mail again."));
}

ApiResponse done()
{
    return page(200, "Your password is changed",
                paragraph("Sign in to Ovra with your new password. Wherever else this account "
                          "was signed in, it is signed out now."));
}

ApiResponse formPage(const PasswordResetPage::Form& form, int status, const QString& problem = {})
{
    const auto hidden = [](const QString& name, const QString& value) {
        return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n")
            .arg(name, value.toHtmlEscaped());
    };
    QString content = "<p>For <strong>" + form.email.toHtmlEscaped() + "</strong>.</p>\n";
    if (!problem.isEmpty())
        content += paragraph(problem, "problem");
    content +=
        "<form method=\"post\" action=\"" + form.action.toHtmlEscaped() + "\">\n" +
        hidden("token", form.token) + hidden("form_token", QString::fromLatin1(form.formToken)) +
        "<label for=\"password\">New password</label>\n"
        "<input type=\"password\" id=\"password\" name=\"password\" "
        "autocomplete=\"new-password\" required autofocus>\n"
        "<label for=\"confirm\">The same password again</label>\n"
        "<input type=\"password\" id=\"confirm\" name=\"confirm\" autocomplete=\"new-password\" "
        "required>\n" +
        paragraph(QStringLiteral("At least %1 characters.").arg(kMinimumPasswordLength), "hint") +
        "<button type=\"submit\">Set password</button>\n</form>\n";
    return page(status, "Choose a new password", content);
}

/// A field of an application/x-www-form-urlencoded body, where "+" stands for a space.
QString formField(const QByteArray& body, const QByteArray& name)
{
    for (QByteArray pair : body.split('&')) {
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        if (QByteArray::fromPercentEncoding(pair.left(equals)) == name)
            return QString::fromUtf8(
                QByteArray::fromPercentEncoding(equals < 0 ? QByteArray() : pair.mid(equals + 1)));
    }
    return {};
}

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

PasswordResetPage::PasswordResetPage(AuthService& auth, const ServerOptions& options,
                                     const Clock& clock)
    : m_auth(auth), m_key(options.jwtSecret),
      m_visits(clock, options.accountRequestsPerWindow, options.signInWindowSeconds)
{}

QUrl PasswordResetPage::link(const QUrl& publicUrl, const QString& token)
{
    QUrl url = publicUrl;
    url.setPath(url.path().chopped(url.path().endsWith('/') ? 1 : 0) + kPath);
    url.setQuery(QUrlQuery{{"token", token}});
    return url;
}

QString PasswordResetPage::path() const
{
    return link(m_auth.publicUrl(), {}).path();
}

QByteArray PasswordResetPage::formToken(const QString& token, const QByteArray& browser) const
{
    return base64Url(
        Crypto::hmacSha256(m_key, "ovra-password-reset\n" + token.toUtf8() + '\n' + browser));
}

PasswordResetPage::Form PasswordResetPage::formFor(const QString& token, const QByteArray& browser,
                                                   const QString& email) const
{
    return Form{.action = path(),
                .token = token,
                .formToken = formToken(token, browser),
                .email = email,
                .rule = m_auth.passwordRule()};
}

QCoro::Task<ApiResponse> PasswordResetPage::handle(Request request)
{
    if (!m_visits.take(request.client.toString())) {
        ApiResponse r = page(429, "Too many tries",
                             paragraph("Too many tries from this address. Wait a few minutes, "
                                       "then open the link in your mail again."));
        r.headers.append({QByteArray("Retry-After"), QByteArray("60")});
        co_return r;
    }
    if (request.method == "POST")
        co_return co_await submit(std::move(request));
    if (request.method == "GET" || request.method == "HEAD")
        co_return show(request);
    ApiResponse r = page(405, "Not available",
                         paragraph("This page opens from the link in a password reset mail."));
    r.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD, POST")});
    co_return r;
}

ApiResponse PasswordResetPage::show(const Request& request) const
{
    const QString token = request.query.queryItemValue("token", QUrl::FullyDecoded);
    const auto email = m_auth.recoveryAddress(token);
    if (!email)
        return linkUnusable();
    // One value per browser, kept while it stays open, so pages of two links both work.
    static const QRegularExpression ours(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    QByteArray browser = requestCookie(request.cookies, kCookie);
    if (!ours.match(QString::fromLatin1(browser)).hasMatch())
        browser = randomToken(16).toLatin1();
    ApiResponse r = formPage(formFor(token, browser, *email), 200);
    r.headers.append({"Set-Cookie", kCookie + '=' + browser + "; Path=" + path().toUtf8() +
                                        "; HttpOnly; SameSite=Lax"});
    return r;
}

QCoro::Task<ApiResponse> PasswordResetPage::submit(Request request)
{
    const QString token = formField(request.body, "token");
    const auto email = m_auth.recoveryAddress(token);
    if (!email)
        co_return linkUnusable();
    const QByteArray browser = requestCookie(request.cookies, kCookie);
    const Form form = formFor(token, browser, *email);
    // A form from another site, or from a page this browser never opened, carries no token
    // that matches.
    if (browser.isEmpty() ||
        !sameSecret(formField(request.body, "form_token").toLatin1(), form.formToken))
        co_return formExpired();
    const QString password = formField(request.body, "password");
    if (password != formField(request.body, "confirm"))
        co_return formPage(form, 422, "The two passwords differ.");
    if (text::graphemeCount(password) < kMinimumPasswordLength)
        co_return formPage(form, 422,
                           QStringLiteral("Password should be at least %1 characters.")
                               .arg(kMinimumPasswordLength));
    switch (co_await m_auth.resetPassword(token, password)) {
    case AuthService::Reset::Done:
        co_return done();
    case AuthService::Reset::LinkUnusable:
        co_return linkUnusable();
    case AuthService::Reset::WeakPassword:
        co_return formPage(form, 422, form.rule);
    case AuthService::Reset::Busy:
        break;
    }
    co_return formPage(form, 503, "The server is busy. Try again in a minute.");
}

} // namespace ovra::server
