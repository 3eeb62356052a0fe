#pragma once

// Texts of the login, the rights and the users page in the message table.
namespace LoginMessage {
enum : int {
    AdministratorsOnly = 360,   // "Tuto akci smí provést jen administrátor."
    LastAdministrator = 361,
    TryAgainIn = 362,           // %1: seconds
    PasswordChangeCaption = 363,
    DefaultPasswordMustGo = 364,
    PasswordTooShort = 365,     // %1: the shortest length
    PasswordsDiffer = 366,
    PasswordStillShipped = 367,
    ShippedPasswordMark = 368,
    LogCaption = 369,
    LogSucceeded = 370,
    LogFailed = 371,
    LogEmpty = 372,
};
}
