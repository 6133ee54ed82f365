// A connect's result waiting for the app: sealed with a new single-use session key, which only the
// browser that consented receives, and handed to the user who asked for the sign-in link alone,
// within a minute of the callback. The database keeps the key's hash and the sealed result.
import { randomToken, seal, sha256Hex, unseal } from "./crypto.ts";
import type { Platform } from "./platform.ts";

// The app claims its result right after the callback.
const kLifetimeSeconds = 60;

/** What a take handed over, and how to give it back. */
export interface Taken {
  result: unknown;
  putBack: () => Promise<void>;
}

export class HandOver {
  constructor(private readonly platform: Platform, private readonly provider: string) {}

  /** Keeps `result` for `userId`; returns the session key the callback carries to the app. */
  async keep(result: unknown, userId: string): Promise<string> {
    const key = randomToken();
    await this.platform.rpc("oauth_session_put", {
      p_key_hash: await sha256Hex(key),
      p_provider: this.provider,
      p_sealed: await seal(JSON.stringify(result), key),
      p_user_id: userId,
      p_lifetime_seconds: kLifetimeSeconds,
    });
    return key;
  }

  /**
   * The result once, to the user it was kept for; null when the key is unknown, used, expired,
   * another service's or another user's (which leaves it for its own). `putBack` returns it
   * under the same key until the same expiry, for a claim whose use of it failed.
   */
  async take(key: string, userId: string): Promise<Taken | null> {
    if (!key) return null;
    const keyHash = await sha256Hex(key);
    const rows = await this.platform.rpc("oauth_session_take", {
      p_key_hash: keyHash,
      p_provider: this.provider,
      p_user_id: userId,
    }) as { sealed: string; expires_at: string }[] | null;
    const row = rows?.[0];
    const opened = row ? await unseal(row.sealed, key) : null;
    if (!row || opened === null) return null;
    return {
      result: JSON.parse(opened),
      putBack: async () => {
        await this.platform.rpc("oauth_session_put_back", {
          p_key_hash: keyHash,
          p_provider: this.provider,
          p_sealed: row.sealed,
          p_user_id: userId,
          p_expires_at: row.expires_at,
        });
      },
    };
  }
}
