// A service's OAuth function, "/functions/v1/<provider>-oauth/<route>":
//   start-url  the signed-in app asks for an authorization address; its state records the user;
//   authorize  the browser opens it: the state is tied to that browser by a cookie and the
//              browser sent on to the provider;
//   callback   the provider sends the browser back: code traded, account read, and the result
//              kept for the state's user behind a new single-use session key; the browser is
//              sent to ovra://<provider>?session=<key>&state=<the connect's state>;
//   claim      all but Slack: the signed-in app trades the key, and the connection row is saved
//              then, for that user, when the key was made for them; a key whose row was not
//              saved stays good for another claim until it expires;
//   token      Slack: the same, for the grant itself, which the app keeps;
//   refresh    Microsoft: renews the tokens of one of the caller's connections.
// A link may be opened by someone else than the user who asked for it: the key reaches the
// browser that consented alone and is good for the asking user alone, so a connect completes
// only when both are the same person.
// States and waiting results live in the database (the functions keep nothing between calls),
// hashed, and the results sealed with the key only the app holds.
import { type ProviderAccount, type SlackGrant, tokenColumns } from "./account.ts";
import { challenge, randomToken, sha256Hex } from "./crypto.ts";
import { connect, renew } from "./exchange.ts";
import { OAuthFailure } from "./failure.ts";
import { HandOver } from "./hand_over.ts";
import { bearer, formEncode, invalidJwt, json, plainError, redirect, route } from "./http.ts";
import { Platform, type User } from "./platform.ts";
import { type Env, loadProject, loadProvider, type Provider } from "./settings.ts";

const kStateLifetimeSeconds = 600;

const kBadState = new OAuthFailure(
  "invalid_state",
  "This sign-in link is unknown, already used, expired or was opened in another browser. " +
    "Connect again from Ovra.",
);
const kServiceFailed = new OAuthFailure(
  "server_error",
  "The connection service failed. Try again.",
);
const kNotSaved = "The connection could not be saved.";
const kUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

interface PendingAuthorization {
  user_id: string;
  service: string | null;
  verifier: string | null;
}

/** What a callback keeps for the claim: the row to save, and the app's callback items. */
type KeptConnection = Omit<ProviderAccount, "slack"> & { service: string };

/** What the functions take from outside: settings, and the clock of the rows' dates. */
export interface OAuthContext {
  env: Env;
  now?: () => Date;
  /** How long a provider's code and identity exchanges may take together. */
  exchangeMs?: number;
}

/**
 * The app's callback; it carries the connect's state back, so the app can tell its own
 * connect's outcome from a link anyone could have opened.
 */
function toApp(provider: Provider, pairs: [string, string][], state: string): Response {
  if (state) pairs.push(["state", state]);
  return redirect(`ovra://${provider.name}?${formEncode(pairs)}`);
}

function unknownKey(provider: Provider) {
  return {
    ok: false,
    error: `The session key is unknown, used or expired. Connect ${provider.title} again.`,
  };
}

function failure(provider: Provider, why: OAuthFailure, state: string): Response {
  console.warn(`[${provider.name}-oauth] connection not made (${why.reason})`);
  // Slack's callback carries one error text; the others a reason and details.
  if (provider.name === "slack") {
    return toApp(provider, [["error", why.details || why.reason]], state);
  }
  return toApp(
    provider,
    [["status", "error"], ["reason", why.reason], ["details", why.details]],
    state,
  );
}

// Each state has a cookie of its own, so two sign-ins in one browser do not clash.
async function cookieName(state: string): Promise<string> {
  return "ovra_oauth_" + (await sha256Hex(state)).slice(0, 16);
}

function cookie(header: string, name: string): string {
  for (const part of header.split(";")) {
    const item = part.trim();
    if (item.startsWith(name + "=")) return item.slice(name.length + 1);
  }
  return "";
}

function isoSeconds(text: string): string {
  return new Date(text).toISOString().replace(/\.\d{3}Z$/, "Z");
}

// The database's or the auth API's answers stay out of the log.
function logError(fn: string, e: unknown) {
  console.error(`[${fn}] ${(e as Error).name}: ${(e as Error).message.slice(0, 80)}`);
}

export function oauthFunction(name: string, context: OAuthContext) {
  const fn = `${name}-oauth`;
  const now = context.now ?? (() => new Date());
  return async (request: Request): Promise<Response> => {
    let provider: Provider;
    try {
      provider = loadProvider(name, context.env);
    } catch (e) {
      console.error(`[${fn}] ${(e as Error).message}`);
      return plainError(500, `The ${fn} function is misconfigured.`);
    }
    const project = loadProject(context.env);
    const handler = new OAuthHandler(
      provider,
      new Platform(project),
      project.publicUrl,
      now,
      context.exchangeMs ?? 30000,
    );
    try {
      return await handler.handle(request);
    } catch (e) {
      logError(fn, e);
      return plainError(500, kServiceFailed.details);
    }
  };
}

class OAuthHandler {
  private readonly fn: string;
  private readonly handOver: HandOver;

  constructor(
    private readonly provider: Provider,
    private readonly platform: Platform,
    private readonly publicUrl: string,
    private readonly now: () => Date,
    private readonly exchangeMs: number,
  ) {
    this.fn = `${provider.name}-oauth`;
    this.handOver = new HandOver(platform, provider.name);
  }

  async handle(request: Request): Promise<Response> {
    const p = this.provider;
    const where = route(request, this.fn);
    const slack = p.name === "slack";
    if (!p.clientId) {
      return plainError(
        501,
        `The ${this.fn} function is not available until ${p.title} is configured: ` +
          `set the OVRA_SERVER_${p.name.toUpperCase()}_CLIENT_ID secret.`,
      );
    }
    if (request.method === "GET") {
      if (where === "start-url") return await this.startUrl(request);
      if (where === "authorize") return await this.authorize(request);
      if (where === "callback") return await this.callback(request);
      if (where === "token" && slack) return await this.slackToken(request);
    }
    if (request.method === "POST") {
      if (where === "claim" && !slack) return await this.claim(request);
      if (where === "refresh" && p.name === "microsoft") return await this.refresh(request);
    }
    return plainError(404, `Unknown route of ${this.fn}.`);
  }

  private functionUrl(route: string): string {
    return `${this.publicUrl.replace(/\/$/, "")}/functions/v1/${this.fn}/${route}`;
  }

  /** The caller: the app sends the anon key as bearer and the user's token aside. */
  private async caller(request: Request): Promise<{ keyed: boolean; user: User | null }> {
    const token = bearer(request);
    const isAnonKey = token !== "" && token === this.platform.anonKey;
    const bearerUser = isAnonKey ? null : await this.platform.userFromToken(token);
    const aside = request.headers.get("x-user-token") ?? "";
    const user = aside ? await this.platform.userFromToken(aside) : bearerUser;
    return { keyed: isAnonKey || bearerUser !== null, user };
  }

  private async startUrl(request: Request): Promise<Response> {
    const p = this.provider;
    const { keyed, user } = await this.caller(request);
    if (!keyed) return invalidJwt();
    if (!user) return plainError(401, `Sign in to Ovra to connect ${p.title}.`);
    const query = new URL(request.url).searchParams;
    let service: string | null = null;
    if (p.name === "microsoft") {
      service = query.get("service") ?? "";
      if (service !== "outlook" && service !== "teams") {
        return plainError(400, 'The service is "outlook" or "teams".');
      }
    }
    const verifier = p.pkce ? randomToken(48) : null;
    const state = randomToken();
    const expires = await this.platform.rpc("oauth_state_create", {
      p_state_hash: await sha256Hex(state),
      p_provider: p.name,
      p_user_id: user.id,
      p_service: service,
      p_verifier: verifier,
      p_lifetime_seconds: kStateLifetimeSeconds,
    }) as string;
    return json(200, {
      ok: true,
      auth_url: `${this.functionUrl("authorize")}?${formEncode([["state", state]])}`,
      state,
      expires_at: isoSeconds(expires),
    });
  }

  /** Opens or takes a state for a browser; null when the database failed (the browser is told). */
  private async states(procedure: string, state: string, browser: string) {
    try {
      const rows = await this.platform.rpc(procedure, {
        p_state_hash: await sha256Hex(state),
        p_provider: this.provider.name,
        p_browser_hash: await sha256Hex(browser),
      });
      return Array.isArray(rows) ? rows as PendingAuthorization[] : [];
    } catch (e) {
      logError(this.fn, e);
      return null;
    }
  }

  private async authorize(request: Request): Promise<Response> {
    const p = this.provider;
    const state = new URL(request.url).searchParams.get("state") ?? "";
    const browser = randomToken();
    const opened = await this.states("oauth_state_open", state, browser);
    if (opened === null) return failure(p, kServiceFailed, state);
    if (!state || opened.length !== 1) return failure(p, kBadState, state);
    const pending = opened[0];

    const query: [string, string][] = [
      ["client_id", p.clientId],
      ["response_type", "code"],
      ["state", state],
    ];
    // Todoist sends the browser to the address registered with the client.
    if (p.name !== "todoist") query.push(["redirect_uri", this.functionUrl("callback")]);
    if (p.scopes) query.push(["scope", p.scopes]);
    if (p.userScopes) query.push(["user_scope", p.userScopes]);
    if (p.name === "microsoft") query.push(["response_mode", "query"]);
    if (p.name === "notion") query.push(["owner", "user"]);
    if (pending.verifier) {
      query.push(["code_challenge", await challenge(pending.verifier)]);
      query.push(["code_challenge_method", "S256"]);
    }
    const target = p.authorizeUrl + (p.authorizeUrl.includes("?") ? "&" : "?") +
      formEncode(query);
    const path = new URL(this.functionUrl("")).pathname;
    const secure = this.publicUrl.startsWith("https:") ? "; Secure" : "";
    return redirect(target, {
      "Set-Cookie": `${await cookieName(state)}=${browser}; Path=${path}; Max-Age=` +
        `${kStateLifetimeSeconds}; HttpOnly; SameSite=Lax${secure}`,
    });
  }

  private async callback(request: Request): Promise<Response> {
    const p = this.provider;
    const query = new URL(request.url).searchParams;
    const state = query.get("state") ?? "";
    const browser = cookie(request.headers.get("Cookie") ?? "", await cookieName(state));
    const taken = state && browser ? await this.states("oauth_state_take", state, browser) : [];
    if (taken === null) return failure(p, kServiceFailed, state);
    if (taken.length !== 1) return failure(p, kBadState, state);
    const pending = taken[0];
    const error = query.get("error") ?? "";
    if (error) {
      const description = (query.get("error_description") ?? "").slice(0, 300);
      return failure(
        p,
        new OAuthFailure(error.slice(0, 64), description || `${p.title} did not grant access.`),
        state,
      );
    }
    const code = query.get("code") ?? "";
    if (!code) {
      return failure(
        p,
        new OAuthFailure("invalid_request", `${p.title} sent no authorization code.`),
        state,
      );
    }

    let account: ProviderAccount;
    try {
      account = await connect(
        p,
        code,
        this.functionUrl("callback"),
        pending.verifier ?? "",
        pending.service ?? "",
        this.now,
        this.exchangeMs,
      );
    } catch (e) {
      if (e instanceof OAuthFailure) return failure(p, e, state);
      throw e;
    }
    if (!pending.user_id) return failure(p, kBadState, state);
    const { slack, ...connection } = account;
    if (slack) console.log("[slack-oauth] a workspace was authorized");
    const kept: SlackGrant | KeptConnection = slack ??
      { ...connection, service: pending.service ?? "" };
    let session: string;
    try {
      session = await this.handOver.keep(kept, pending.user_id);
    } catch (e) {
      logError(this.fn, e);
      return failure(p, new OAuthFailure("server_error", kNotSaved), state);
    }
    // Never a token or a name: the ovra:// address reaches the app on its command line, where
    // every local user can read it.
    return toApp(p, [["session", session]], state);
  }

  /**
   * The connection kept behind the session key, saved for the caller when the key was made for
   * them; the key travels in the ovra:// address, which other local users can read.
   */
  private async claim(request: Request): Promise<Response> {
    const p = this.provider;
    const { user } = await this.caller(request);
    if (!user) return plainError(401, `Sign in to Ovra to connect ${p.title}.`);
    const session = new URL(request.url).searchParams.get("session") ?? "";
    const taken = await this.handOver.take(session, user.id);
    if (taken === null) return json(200, unknownKey(p));
    const kept = taken.result as KeptConnection;
    let rowId: string;
    try {
      rowId = await this.saveConnection(kept, user.id, kept.service);
    } catch (e) {
      logError(this.fn, e);
      // The key stays good for another claim, with no new trip through the provider.
      try {
        await taken.putBack();
      } catch (again) {
        logError(this.fn, again);
      }
      return json(500, { ok: false, error: kNotSaved });
    }
    console.log(`[${this.fn}] connected an account for user ${user.id}`);
    const callback: Record<string, string> = { status: "success" };
    for (const [key, value] of kept.callback) {
      const v = value === "$row_id" ? rowId : value;
      if (v) callback[key] = v;
    }
    return json(200, { ok: true, callback });
  }

  /** Saves the row for `userId` and returns its id. */
  private async saveConnection(account: KeptConnection, userId: string, service: string) {
    const remoteKey = account.conflictKey[account.conflictKey.length - 1];
    const row: Record<string, unknown> = { ...account.row, user_id: userId };
    if (account.table === "microsoft_connections") {
      // Connecting the other service of an account already here keeps the first one on.
      const existing = await this.platform.select(account.table, "metadata", {
        user_id: userId,
        [remoteKey]: String(account.row[remoteKey]),
      });
      if (existing.length > 0) {
        const before = (existing[0].metadata ?? {}) as Record<string, unknown>;
        // A row without a list has both services on.
        const services = Array.isArray(before.enabled_services)
          ? [...before.enabled_services]
          : ["outlook", "teams"];
        if (!services.includes(service)) services.push(service);
        row.metadata = { ...(account.row.metadata as object), enabled_services: services };
      }
    }
    const saved = await this.platform.upsert(account.table, row, account.conflictKey);
    return String(saved.id);
  }

  private async slackToken(request: Request): Promise<Response> {
    // Worth nothing without the token of the user whose connect made the key.
    const { user } = await this.caller(request);
    if (!user) return plainError(401, "Sign in to Ovra to connect Slack.");
    const session = new URL(request.url).searchParams.get("session") ?? "";
    const taken = await this.handOver.take(session, user.id);
    if (taken === null) return json(200, unknownKey(this.provider));
    return json(200, { ok: true, ...taken.result as SlackGrant });
  }

  /** Microsoft: new tokens for one of the caller's connections, traded with the secret. */
  private async refresh(request: Request): Promise<Response> {
    const { user } = await this.caller(request);
    if (!user) return plainError(401, "Sign in to Ovra to renew a connection.");
    const id = new URL(request.url).searchParams.get("connection_id") ?? "";
    const table = `${this.provider.name}_connections`;
    // The service role passes row-level security: the row is looked for among the caller's.
    const mine = { id, user_id: user.id };
    const rows = kUuid.test(id) ? await this.platform.select(table, "refresh_token", mine) : [];
    const notFound = plainError(404, "No such connection.");
    if (rows.length !== 1) return notFound;
    const refreshToken = rows[0].refresh_token;
    const refused = json(401, { ok: false, error: "invalid_grant" });
    if (typeof refreshToken !== "string" || refreshToken === "") return refused;
    let tokens: Record<string, unknown> | null;
    try {
      tokens = await renew(this.provider, refreshToken, this.exchangeMs);
    } catch (e) {
      if (e instanceof OAuthFailure) return json(502, { ok: false, error: e.details });
      throw e;
    }
    if (tokens === null) return refused;
    // A provider that keeps the refresh token answers without one.
    const renewed = tokens.refresh_token ? tokens : { ...tokens, refresh_token: refreshToken };
    const now = this.now();
    const columns: Record<string, unknown> = {
      ...tokenColumns(renewed, now),
      updated_at: isoSeconds(now.toISOString()),
    };
    let saved: Record<string, unknown>[];
    try {
      saved = await this.platform.update(table, columns, mine);
    } catch (e) {
      logError(this.fn, e);
      return json(500, { ok: false, error: "The tokens could not be saved." });
    }
    if (!Array.isArray(saved) || saved.length !== 1) return notFound;
    return json(200, {
      ok: true,
      access_token: columns.access_token,
      expires_at: columns.expires_at,
    });
  }
}
