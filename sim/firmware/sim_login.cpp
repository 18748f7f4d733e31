#include "firmware/sim_login.h"

#include "firmware/sim_crypto.h"
#include "firmware/sim_info.h"
#include "firmware/sim_status.h"

#include <memory>
#include <openssl/bn.h>
#include <openssl/crypto.h>

namespace vksim {

namespace {

const char kGroupModulusHex[] = "EEAF0AB9ADB38DD69C33F80AFA8FC5E860726187"
                                "75FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                                "383B4813D692C6E0E0D5D8E250B98BE48E495C1D"
                                "6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                                "82559B297BCF1885C529F566660E57EC68EDBC3C"
                                "05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                                "9FC61D2FC0EB06E3";
const uint8_t kGenerator = 2;
const char kIdentity[] = "user";
constexpr size_t kStep1Request = 2 + kSrpFieldSize;
constexpr size_t kStep2Request = 20 + 4;

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;
using BnCtx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;
using Field = std::array<uint8_t, kSrpFieldSize>;
using SharedKey = std::array<uint8_t, 40>;

Bn new_bn() {
    return Bn(BN_new(), BN_clear_free);
}

Bn bn_from(const uint8_t *data, size_t size) {
    return Bn(BN_bin2bn(data, static_cast<int>(size), nullptr), BN_clear_free);
}

bool to_field(const BIGNUM *value, Field &out) {
    return BN_bn2binpad(value, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}

// The group and the verifier of one login, built for the salt of that login.
class SrpGroup {
public:
    SrpGroup() : ctx_(BN_CTX_secure_new(), BN_CTX_free), n_(new_bn()), g_(new_bn()) {
        BIGNUM *n = n_.get();
        ok_ = ctx_ && n_ && g_ && BN_hex2bn(&n, kGroupModulusHex) != 0 &&
              BN_set_word(g_.get(), kGenerator) == 1;
    }
    bool ok() const { return ok_; }
    BN_CTX *ctx() const { return ctx_.get(); }
    const BIGNUM *n() const { return n_.get(); }
    const BIGNUM *g() const { return g_.get(); }

    // v = g^x, x = SHA1(salt | SHA1("user:" | password))
    Bn verifier(const uint8_t *salt, const std::string &password) const {
        Sha1Digest inner =
            sha1({{kIdentity, sizeof kIdentity - 1}, {":", 1}, {password.data(), password.size()}});
        Sha1Digest x_bytes = sha1({{salt, kSaltSize}, {inner.data(), inner.size()}});
        Bn x = bn_from(x_bytes.data(), x_bytes.size());
        Bn v = new_bn();
        wipe(inner);
        wipe(x_bytes);
        if (!x || !v || BN_mod_exp(v.get(), g_.get(), x.get(), n_.get(), ctx_.get()) != 1) {
            return Bn(nullptr, BN_clear_free);
        }
        return v;
    }

private:
    BnCtx ctx_;
    Bn n_;
    Bn g_;
    bool ok_;
};

// K from S: the bytes of S without its leading zeros, split alternately from
// the last byte backwards into two halves, each hashed, the digests interleaved.
SharedKey interleave(const Field &s) {
    size_t start = 0;
    while (start < s.size() && s[start] == 0) {
        ++start;
    }
    const size_t n = s.size() - start;
    const size_t half = n / 2;
    Bytes even(half), odd(half);
    for (size_t i = 0; i < half; ++i) {
        even[i] = s[start + n - 1 - 2 * i];
        odd[i] = s[start + n - 2 - 2 * i];
    }
    const Sha1Digest e = sha1({{even.data(), even.size()}});
    const Sha1Digest f = sha1({{odd.data(), odd.size()}});
    SharedKey k{};
    for (size_t i = 0; i < e.size(); ++i) {
        k[2 * i] = e[i];
        k[2 * i + 1] = f[i];
    }
    wipe(even);
    wipe(odd);
    return k;
}

// M1 = SHA1(SHA1(N) xor SHA1(g) | SHA1("user") | salt | A | B | K)
Sha1Digest client_proof(const SrpGroup &group, const PendingLogin &pending, const SharedKey &k) {
    Field n_bytes{};
    to_field(group.n(), n_bytes);
    Sha1Digest g_xor = sha1({{n_bytes.data(), n_bytes.size()}});
    const Sha1Digest g_hash = sha1({{&kGenerator, 1}});
    for (size_t i = 0; i < g_xor.size(); ++i) {
        g_xor[i] ^= g_hash[i];
    }
    const Sha1Digest user_hash = sha1({{kIdentity, sizeof kIdentity - 1}});
    return sha1({{g_xor.data(), g_xor.size()},
                 {user_hash.data(), user_hash.size()},
                 {pending.salt.data(), pending.salt.size()},
                 {pending.client_public.data(), pending.client_public.size()},
                 {pending.server_public.data(), pending.server_public.size()},
                 {k.data(), k.size()}});
}

// S = (A * v^u)^b, u = the first four bytes of SHA1(B)
bool shared_secret(const SrpGroup &group, const PendingLogin &pending, const std::string &password,
                   Field &s) {
    const Sha1Digest b_hash = sha1({{pending.server_public.data(), pending.server_public.size()}});
    Bn u = bn_from(b_hash.data(), 4);
    Bn a_pub = bn_from(pending.client_public.data(), pending.client_public.size());
    Bn b = bn_from(pending.secret.data(), pending.secret.size());
    Bn v = group.verifier(pending.salt.data(), password);
    Bn base = new_bn();
    Bn result = new_bn();
    return u && a_pub && b && v && base && result &&
           BN_mod_exp(base.get(), v.get(), u.get(), group.n(), group.ctx()) == 1 &&
           BN_mod_mul(base.get(), base.get(), a_pub.get(), group.n(), group.ctx()) == 1 &&
           BN_mod_exp(result.get(), base.get(), b.get(), group.n(), group.ctx()) == 1 &&
           to_field(result.get(), s);
}

// B = v + g^b, for a fresh random b.
bool server_public(const SrpGroup &group, const Bn &v, PendingLogin &pending) {
    Bn b = new_bn();
    Bn gb = new_bn();
    Bn pub = new_bn();
    if (!b || !gb || !pub) {
        return false;
    }
    do {
        if (!random_bytes(pending.secret.data(), pending.secret.size()) ||
            !BN_bin2bn(pending.secret.data(), static_cast<int>(pending.secret.size()), b.get()) ||
            BN_mod_exp(gb.get(), group.g(), b.get(), group.n(), group.ctx()) != 1 ||
            BN_mod_add(pub.get(), v.get(), gb.get(), group.n(), group.ctx()) != 1) {
            return false;
        }
    } while (BN_is_zero(b.get()) || BN_is_zero(pub.get()));
    return to_field(pub.get(), pending.server_public);
}

void forget_pending_login(PendingLogin &pending) {
    wipe(pending.secret);
    pending.active = false;
}

// Checks the host's proof M1 and, when it holds, opens a session.
uint16_t finish_login(const LoginParts &lock, const uint8_t *m1, Bytes &out) {
    Session &session = lock.session;
    const PendingLogin &pending = lock.pending;
    SrpGroup group;
    Field s{};
    if (!group.ok() || !shared_secret(group, pending, lock.login_value, s)) {
        return kStatusKeyExchangeFailed;
    }
    SharedKey k = interleave(s);
    wipe(s);
    const Sha1Digest expected = client_proof(group, pending, k);
    if (CRYPTO_memcmp(expected.data(), m1, expected.size()) != 0) {
        wipe(k);
        return kStatusWrongPassword;
    }
    if (session.logins == 0 && !random_bytes(session.key.data(), session.key.size())) {
        wipe(k);
        return kStatusKeyExchangeFailed;
    }
    ++session.logins;

    // M2 = SHA1(A | M1 | K)
    const Sha1Digest server_proof =
        sha1({{pending.client_public.data(), pending.client_public.size()}, {m1, 20}, {k.data(), k.size()}});
    SessionKey sealed = session.key;
    aes128_ecb_encrypt(k.data(), sealed.data(), sealed.size());
    wipe(k);
    ByteWriter w(out);
    w.bytes(server_proof.data(), server_proof.size());
    w.bytes(sealed.data(), sealed.size());
    return kStatusOk;
}

} // namespace

uint16_t login_step1(const LoginParts &lock, const uint8_t *payload, size_t size, Bytes &out) {
    if (size != kStep1Request) {
        return kStatusBadDataLength;
    }
    if (payload[0] != 0 || payload[1] != 1) {
        return kStatusBadParameter;
    }
    PendingLogin &pending = lock.pending;
    forget_pending_login(pending);

    SrpGroup group;
    if (!group.ok()) {
        return kStatusKeyExchangeFailed;
    }
    // A = 0 (mod N) would make the shared secret known to anyone.
    Bn a_pub = bn_from(payload + 2, kSrpFieldSize);
    Bn a_mod = new_bn();
    if (!a_pub || !a_mod || BN_mod(a_mod.get(), a_pub.get(), group.n(), group.ctx()) != 1 ||
        BN_is_zero(a_mod.get())) {
        return kStatusKeyExchangeFailed;
    }

    if (!random_bytes(pending.salt.data(), pending.salt.size())) {
        return kStatusKeyExchangeFailed;
    }
    Bn v = group.verifier(pending.salt.data(), lock.login_value);
    if (!v || !server_public(group, v, pending)) {
        forget_pending_login(pending);
        return kStatusKeyExchangeFailed;
    }
    std::copy(payload + 2, payload + 2 + kSrpFieldSize, pending.client_public.begin());
    pending.active = true;

    ByteWriter w(out);
    w.bytes(pending.salt.data(), pending.salt.size());
    w.bytes(pending.server_public.data(), pending.server_public.size());
    return kStatusOk;
}

uint16_t login_step2(const LoginParts &lock, const uint8_t *payload, size_t size, Bytes &out) {
    if (size != kStep2Request) {
        return kStatusBadDataLength;
    }
    if (!lock.pending.active) {
        return kStatusBadSequence;
    }
    const uint16_t status = finish_login(lock, payload, out);
    forget_pending_login(lock.pending); // one proof per step 1, right or wrong
    return status;
}

uint16_t logout(Session &session, const uint8_t *payload, size_t size) {
    if (const uint16_t status = check_marker(payload, size)) {
        return status;
    }
    if (session.logins == 0) {
        return kStatusNoSession;
    }
    if (--session.logins == 0) {
        wipe(session.key);
        session.verified_pin = 0;
    }
    return kStatusOk;
}

} // namespace vksim
