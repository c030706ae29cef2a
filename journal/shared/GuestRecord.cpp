/*
 * Seals a database password under a guest password and recovers it from the stored text, with
 * libsodium doing the cryptography. MakeGuestRecord and CheckGuestRecord have to agree on the
 * prefix, the order of the three fields and the limits in DeriveKey. The record does not store
 * those limits, so changing them would make existing records answer NoMatch. The check tests the
 * record's form and sizes first and derives the costly key only when they fit.
 */
#include "journal/shared/GuestRecord.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace journal {

namespace {

constexpr const char* kPrefix = "v2$";

// sodium_init may be called repeatedly: it returns 1 when the library is already started, and only
// a negative result is a failure.
void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("The password library could not be started.");
}

// Decoding never yields more bytes than there are characters, so a buffer of the text's size is
// enough. With no end pointer given, libsodium refuses text that has anything left over after the
// base64.
bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    bytes.assign(text.size(), 0);
    size_t length = 0;
    if (text.empty()) return false;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    bytes.resize(length);
    return true;
}

std::string ToBase64(const unsigned char* data, size_t size) {
    // The length includes a terminating zero: 16 bytes need 24 characters plus 1.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

bool DeriveKey(const std::string& guest, const unsigned char* salt, unsigned char* key) {
    return crypto_pwhash(key, crypto_secretbox_KEYBYTES, guest.data(), guest.size(), salt,
                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

void WipeString(std::string& s) noexcept {
    // sodium_memzero is not optimised away, unlike a plain memset before a release. It must come
    // before clear, which sets the size to 0.
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

TGuestCheck CheckGuestRecord(const std::string& record, const std::string& typed, std::string& databasePassword) {
    if (record.empty()) return TGuestCheck::NoRecord;
    EnsureSodium();
    if (record.rfind(kPrefix, 0) != 0) return TGuestCheck::Damaged;
    const std::string rest = record.substr(3);
    const auto d1 = rest.find('$');
    // Without a first "$", d2 takes over npos, so one test covers both separators. "AA$BB$CC"
    // gives d1 = 2 and d2 = 5.
    const auto d2 = d1 == std::string::npos ? d1 : rest.find('$', d1 + 1);
    if (d2 == std::string::npos) return TGuestCheck::Damaged;
    std::vector<unsigned char> salt, nonce, box;
    if (!FromBase64(rest.substr(0, d1), salt) || !FromBase64(rest.substr(d1 + 1, d2 - d1 - 1), nonce) ||
        !FromBase64(rest.substr(d2 + 1), box))
        return TGuestCheck::Damaged;
    // The box must be longer than its authentication tag, so a record that seals an empty password
    // counts as Damaged.
    if (salt.size() != crypto_pwhash_SALTBYTES || nonce.size() != crypto_secretbox_NONCEBYTES ||
        box.size() <= crypto_secretbox_MACBYTES)
        return TGuestCheck::Damaged;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!DeriveKey(typed, salt.data(), key)) return TGuestCheck::NoMatch;
    std::string plain(box.size() - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box.data(),
                                                  box.size(), nonce.data(), key);
    // Wiped before the result is looked at, so both outcomes leave no key on the stack.
    sodium_memzero(key, sizeof key);
    // A wrong password and altered box bytes both fail the authentication and cannot be told apart
    // here.
    if (opened != 0) {
        WipeString(plain);
        return TGuestCheck::NoMatch;
    }
    // The caller's string is touched only on success; its old characters are wiped before the new
    // password replaces them.
    WipeString(databasePassword);
    databasePassword = std::move(plain);
    return TGuestCheck::Guest;
}

std::string MakeGuestRecord(const std::string& guestPassword, const std::string& databasePassword) {
    EnsureSodium();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // The random salt makes two records of the same passwords differ.
    randombytes_buf(salt, sizeof salt);
    randombytes_buf(nonce, sizeof nonce);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!DeriveKey(guestPassword, salt, key)) throw std::runtime_error("Not enough memory to seal the password.");
    std::vector<unsigned char> box(databasePassword.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(box.data(), reinterpret_cast<const unsigned char*>(databasePassword.data()),
                          databasePassword.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return std::string(kPrefix) + ToBase64(salt, sizeof salt) + "$" + ToBase64(nonce, sizeof nonce) + "$" +
           ToBase64(box.data(), box.size());
}

}  // namespace journal
