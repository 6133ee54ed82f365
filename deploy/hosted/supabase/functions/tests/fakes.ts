// Loopback fakes for the functions' tests: the services' OAuth endpoints, the project's auth and
// database interfaces (with the procedures of the migrations, on a clock the test moves), a
// browser that follows redirects and keeps cookies, and a log catcher.

export interface Recorded {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: Headers;
  body: string;
}

type Json = Record<string, unknown>;

/** An HTTP server on 127.0.0.1 with a free port. */
export class LoopbackServer {
  readonly requests: Recorded[] = [];
  private server: Deno.HttpServer<Deno.NetAddr>;
  readonly url: string;

  constructor(handler: (r: Recorded) => Response | Promise<Response>) {
    this.server = Deno.serve({ hostname: "127.0.0.1", port: 0, onListen() {} }, async (req) => {
      const url = new URL(req.url);
      const recorded = {
        method: req.method,
        path: url.pathname,
        query: url.searchParams,
        headers: req.headers,
        body: await req.text(),
      };
      this.requests.push(recorded);
      return await handler(recorded);
    });
    this.url = `http://127.0.0.1:${this.server.addr.port}`;
  }

  async close() {
    await this.server.shutdown();
  }
}

export function jsonAnswer(body: unknown, status = 200, headers: HeadersInit = {}): Response {
  const h = new Headers(headers);
  h.set("Content-Type", "application/json");
  return new Response(JSON.stringify(body), { status, headers: h });
}

function refused(error: string, status = 400): Response {
  return jsonAnswer({ error }, status);
}

async function s256(verifier: string): Promise<string> {
  const digest = new Uint8Array(
    await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier)),
  );
  return btoa(String.fromCharCode(...digest)).replace(/\+/g, "-").replace(/\//g, "_")
    .replace(/=+$/, "");
}

export const clientId = "client-id-1";
export const clientSecret = "client-secret-1";

/** One service's OAuth endpoints, checking what a real one checks. */
export class FakeProvider {
  readonly http: LoopbackServer;
  readonly account = {
    id: "",
    name: "Ada Lovelace",
    email: "",
    groupId: "",
    groupName: "Analytical Engines",
  };
  readonly accessTokens: string[] = [];
  readonly refreshTokens: string[] = [];
  readonly codes: string[] = [];
  exchanges = 0;
  refreshes = 0;
  private grants = new Map<string, { redirectUri: string; challenge: string }>();
  private denyNext = false;
  private tokenFailures: (Response | Promise<Response>)[] = [];
  private identityFailures: Response[] = [];
  private revoked = new Set<string>();

  constructor(readonly name: string, private readonly callback: string) {
    this.account.id = `${name}-user-1`;
    this.account.email = `ada@${name}.example`;
    this.account.groupId = `${name}-group-1`;
    this.http = new LoopbackServer((r) => this.answer(r));
  }

  identityPath(): string {
    return { microsoft: "/v1.0/me", linear: "/graphql", todoist: "/api/v1/user" }[
      this.name
    ] ?? "";
  }

  /** The function's settings that point it at this fake. */
  settings(): Record<string, string> {
    const prefix = `OVRA_SERVER_${this.name.toUpperCase()}_`;
    const path = this.identityPath();
    return {
      [prefix + "CLIENT_ID"]: clientId,
      [prefix + "CLIENT_SECRET"]: clientSecret,
      [prefix + "AUTHORIZE_URL"]: `${this.http.url}/oauth/authorize`,
      [prefix + "TOKEN_URL"]: `${this.http.url}/oauth/token`,
      [prefix + "USER_INFO_URL"]: path ? this.http.url + path : "",
    };
  }

  deny() {
    this.denyNext = true;
  }
  failTokenOnce(answer: Response) {
    this.tokenFailures.push(answer);
  }
  /** The next token request waits until the returned function is called. */
  holdTokenOnce(): () => void {
    let release = () => {};
    this.tokenFailures.push(
      new Promise((resolve) => release = () => resolve(refused("too_late", 504))),
    );
    return () => release();
  }
  failIdentityOnce(answer: Response) {
    this.identityFailures.push(answer);
  }
  /** The provider no longer takes this refresh token (the user revoked the grant). */
  revoke(refreshToken: string) {
    this.revoked.add(refreshToken);
  }

  private async answer(r: Recorded): Promise<Response> {
    if (r.method === "GET" && r.path === "/oauth/authorize") return this.authorize(r);
    if (r.method === "POST" && r.path === "/oauth/token") return await this.token(r);
    if (r.path === this.identityPath()) return this.identity(r);
    return new Response("not found", { status: 404 });
  }

  private authorize(r: Recorded): Response {
    const q = r.query;
    if (q.get("client_id") !== clientId || q.get("response_type") !== "code") {
      return refused("invalid_client");
    }
    // Todoist uses the registered address; the others must send exactly that one.
    const sent = q.get("redirect_uri") ?? "";
    if (this.name !== "todoist" && sent !== this.callback) return refused("redirect_uri_mismatch");
    const back = new URLSearchParams({ state: q.get("state") ?? "" });
    if (this.denyNext) {
      this.denyNext = false;
      back.set("error", "access_denied");
      back.set("error_description", "The user declined.");
    } else {
      const code = `${this.name}-code-${this.codes.length + 1}`;
      this.codes.push(code);
      this.grants.set(code, { redirectUri: sent, challenge: q.get("code_challenge") ?? "" });
      back.set("code", code);
    }
    return new Response(null, { status: 302, headers: { Location: `${this.callback}?${back}` } });
  }

  private clientPresented(r: Recorded): boolean {
    if (this.name === "notion" || this.name === "ticktick") {
      return r.headers.get("Authorization") === "Basic " + btoa(`${clientId}:${clientSecret}`);
    }
    const form = new URLSearchParams(r.body);
    return form.get("client_id") === clientId && form.get("client_secret") === clientSecret;
  }

  private async token(r: Recorded): Promise<Response> {
    const failure = this.tokenFailures.shift();
    if (failure) return await failure;
    if (!this.clientPresented(r)) return refused("invalid_client", 401);
    const fields: Record<string, string> = this.name === "notion"
      ? JSON.parse(r.body)
      : Object.fromEntries(new URLSearchParams(r.body));
    if (fields.grant_type === "refresh_token") {
      const known = this.refreshTokens.includes(fields.refresh_token ?? "");
      if (!known || this.revoked.has(fields.refresh_token)) return refused("invalid_grant");
      ++this.refreshes;
      return jsonAnswer(this.tokenAnswer());
    }
    // A code is good once, for the address and the challenge it was issued with.
    const grant = this.grants.get(fields.code ?? "");
    if (fields.grant_type !== "authorization_code" || !grant) return refused("invalid_grant");
    this.grants.delete(fields.code);
    const redirect = fields.redirect_uri ?? "";
    if (this.name === "todoist" ? redirect !== "" : redirect !== grant.redirectUri) {
      return refused("invalid_grant");
    }
    if (grant.challenge && (await s256(fields.code_verifier ?? "")) !== grant.challenge) {
      return refused("invalid_grant");
    }
    ++this.exchanges;
    return jsonAnswer(this.tokenAnswer());
  }

  private tokenAnswer(): Json {
    const n = this.accessTokens.length + 1;
    const a = this.account;
    if (this.name === "slack") {
      this.accessTokens.push(`xoxp-user-token-${n}`);
      return {
        ok: true,
        access_token: `xoxb-bot-token-${n}`,
        token_type: "bot",
        scope: "",
        team: { id: a.groupId, name: a.groupName },
        authed_user: {
          id: a.id,
          scope: "channels:history,users:read",
          access_token: `xoxp-user-token-${n}`,
          token_type: "user",
        },
      };
    }
    const access = `${this.name}-access-token-${n}`;
    this.accessTokens.push(access);
    if (this.name === "notion") {
      return {
        access_token: access,
        token_type: "bearer",
        bot_id: "bot-1",
        workspace_id: a.groupId,
        workspace_name: a.groupName,
        owner: { type: "user", user: { id: a.id } },
      };
    }
    if (this.name === "todoist") return { access_token: access, token_type: "Bearer" };
    const refresh = `${this.name}-refresh-token-${n}`;
    this.refreshTokens.push(refresh);
    return {
      access_token: access,
      refresh_token: refresh,
      token_type: "Bearer",
      expires_in: 3600,
      scope: this.name === "linear" ? ["read"] : "tasks:read tasks:write",
    };
  }

  private identity(r: Recorded): Response {
    const failure = this.identityFailures.shift();
    if (failure) return failure;
    const last = this.accessTokens[this.accessTokens.length - 1];
    if (!last || r.headers.get("Authorization") !== `Bearer ${last}`) {
      return refused("invalid_token", 401);
    }
    const a = this.account;
    if (this.name === "microsoft") {
      return jsonAnswer({
        id: a.id,
        displayName: a.name,
        mail: a.email,
        userPrincipalName: a.email,
        jobTitle: "Analyst",
      });
    }
    if (this.name === "linear") {
      return jsonAnswer({
        data: {
          viewer: {
            id: a.id,
            name: a.name,
            email: a.email,
            organization: { id: a.groupId, name: a.groupName, urlKey: "engines" },
          },
        },
      });
    }
    return jsonAnswer({ id: 4242, full_name: a.name, email: a.email });
  }
}

interface StateRow {
  state_hash: string;
  provider: string;
  user_id: string | null;
  service: string | null;
  verifier: string | null;
  browser_hash: string | null;
  expires_at: number;
}

/**
 * The project's auth API (whose token is whose) and database interface with the service role
 * key: the procedures of the migrations, and the selects and upserts of connection rows.
 */
export class FakeProject {
  readonly http: LoopbackServer;
  readonly anonKey = "anon-key-of-the-project";
  readonly serviceKey = "service-role-key-of-the-project";
  readonly rows = new Map<string, Json[]>();
  readonly states = new Map<string, StateRow>();
  readonly sessions = new Map<
    string,
    { provider: string; sealed: string; user_id: string; expires_at: number }
  >();
  readonly aiUsage = new Map<string, number>();
  /** Milliseconds since the epoch; tests move it. */
  now = Date.UTC(2026, 11, 15, 9, 0, 0);
  failWrites = false;
  /** Procedures that answer as a failing database does. */
  readonly failProcedures = new Set<string>();
  private users = new Map<string, { id: string; email: string }>();

  constructor() {
    this.http = new LoopbackServer((r) => this.answer(r));
  }

  advance(seconds: number) {
    this.now += seconds * 1000;
  }

  /** A signed-up user; returns their access token and id. */
  addUser(email: string): { token: string; id: string } {
    const id = crypto.randomUUID();
    const token = `user-token-${id}`;
    this.users.set(token, { id, email });
    return { token, id };
  }

  table(name: string): Json[] {
    if (!this.rows.has(name)) this.rows.set(name, []);
    return this.rows.get(name)!;
  }

  private answer(r: Recorded): Response {
    if (r.path === "/auth/v1/user") {
      const user = this.users.get((r.headers.get("Authorization") ?? "").slice(7));
      if (r.headers.get("apikey") !== this.anonKey || !user) {
        return jsonAnswer({ code: 401, error_code: "bad_jwt", msg: "invalid JWT" }, 401);
      }
      return jsonAnswer({ id: user.id, email: user.email, role: "authenticated" });
    }
    const key = `Bearer ${this.serviceKey}`;
    if (r.headers.get("apikey") !== this.serviceKey || r.headers.get("Authorization") !== key) {
      return jsonAnswer({ message: "Invalid API key" }, 401);
    }
    const failed = jsonAnswer({ code: "XX000", message: "internal error with value secret" }, 500);
    if (r.path.startsWith("/rest/v1/rpc/")) {
      const procedure = r.path.slice(13);
      if (this.failProcedures.has(procedure)) return failed;
      return jsonAnswer(this.call(procedure, JSON.parse(r.body)));
    }
    const table = r.path.slice(9);
    try {
      if (r.method === "GET") return jsonAnswer(this.select(table, r.query));
      if (this.failWrites) return failed;
      if (r.method === "PATCH") return jsonAnswer(this.update(table, r.query, r.body));
    } catch {
      return jsonAnswer({ code: "22P02", message: "invalid input syntax for type uuid" }, 400);
    }
    return jsonAnswer([this.upsert(table, r.query.get("on_conflict")!.split(","), r.body)], 201);
  }

  // PostgREST's filters: "eq." alone; a value that is no uuid in a uuid column is an error.
  private matching(table: string, query: URLSearchParams): Json[] {
    for (const column of ["id", "user_id"]) {
      const value = query.get(column);
      if (value !== null && !/^eq\.[0-9a-f-]{36}$/i.test(value)) {
        throw new Error("not a uuid");
      }
    }
    return this.table(table).filter((row) =>
      [...query.entries()].every(([k, v]) => k === "select" || `eq.${row[k]}` === v)
    );
  }

  private select(table: string, query: URLSearchParams): Json[] {
    const columns = (query.get("select") ?? "*").split(",");
    return this.matching(table, query).map((row) =>
      columns[0] === "*" ? row : Object.fromEntries(columns.map((c) => [c, row[c] ?? null]))
    );
  }

  private update(table: string, query: URLSearchParams, body: string): Json[] {
    const changes = JSON.parse(body) as Json;
    return this.matching(table, query).map((row) => Object.assign(row, changes));
  }

  private upsert(table: string, conflict: string[], body: string): Json {
    const row = JSON.parse(body) as Json;
    const rows = this.table(table);
    const existing = rows.find((r) => conflict.every((c) => r[c] === row[c]));
    if (existing) return Object.assign(existing, row);
    const created = { id: crypto.randomUUID(), ...row };
    rows.push(created);
    return created;
  }

  private stateAnswer(s: StateRow): Json {
    return { ...s, expires_at: new Date(s.expires_at).toISOString() };
  }

  // The procedures of the migration, as PostgREST answers them.
  private call(name: string, a: Json): unknown {
    const now = this.now;
    const live = (s: StateRow | undefined) => s !== undefined && s.expires_at > now;
    switch (name) {
      case "oauth_state_create": {
        const expires = now + (a.p_lifetime_seconds as number) * 1000;
        for (const [hash, s] of this.states) if (s.expires_at <= now) this.states.delete(hash);
        const held = [...this.states.values()].filter((s) => s.user_id === a.p_user_id)
          .sort((x, y) => y.expires_at - x.expires_at);
        if (a.p_user_id === null) return null;
        for (const s of held.slice(19)) this.states.delete(s.state_hash);
        this.states.set(a.p_state_hash as string, {
          state_hash: a.p_state_hash as string,
          provider: a.p_provider as string,
          user_id: a.p_user_id as string | null,
          service: a.p_service as string | null,
          verifier: a.p_verifier as string | null,
          browser_hash: null,
          expires_at: expires,
        });
        return new Date(expires).toISOString().replace("Z", "456+00:00");
      }
      case "oauth_state_open": {
        const s = this.states.get(a.p_state_hash as string);
        if (!live(s) || s!.provider !== a.p_provider || s!.browser_hash !== null) return [];
        s!.browser_hash = a.p_browser_hash as string;
        return [this.stateAnswer(s!)];
      }
      case "oauth_state_take": {
        const s = this.states.get(a.p_state_hash as string);
        if (!live(s) || s!.provider !== a.p_provider || s!.browser_hash !== a.p_browser_hash) {
          return [];
        }
        this.states.delete(s!.state_hash);
        return [this.stateAnswer(s!)];
      }
      case "oauth_session_put":
        this.sessions.set(a.p_key_hash as string, {
          provider: a.p_provider as string,
          sealed: a.p_sealed as string,
          user_id: a.p_user_id as string,
          expires_at: now + (a.p_lifetime_seconds as number) * 1000,
        });
        return null;
      case "oauth_session_take": {
        const s = this.sessions.get(a.p_key_hash as string);
        if (!s || s.user_id !== a.p_user_id || s.provider !== a.p_provider) return [];
        this.sessions.delete(a.p_key_hash as string);
        const expires_at = new Date(s.expires_at).toISOString().replace("Z", "+00:00");
        return s.expires_at > now ? [{ key_hash: a.p_key_hash, ...s, expires_at }] : [];
      }
      case "oauth_session_put_back":
        this.sessions.set(a.p_key_hash as string, {
          provider: a.p_provider as string,
          sealed: a.p_sealed as string,
          user_id: a.p_user_id as string,
          expires_at: Date.parse(a.p_expires_at as string),
        });
        return null;
      case "ai_take_daily_request": {
        const key = `${a.p_user_id} ${new Date(now).toISOString().slice(0, 10)}`;
        const count = this.aiUsage.get(key) ?? 0;
        if (count >= (a.p_limit as number)) return false;
        this.aiUsage.set(key, count + 1);
        return true;
      }
    }
    throw new Error(`no procedure ${name}`);
  }
}

export type Handler = (request: Request) => Promise<Response>;

/**
 * The request as the platform hands it to a function: on an internal origin, with the path
 * after "/functions/v1" ("/linear-oauth/callback?...").
 */
export function asRuntime(publicUrl: string | URL, init: RequestInit = {}): Request {
  const url = new URL(publicUrl);
  const path = url.pathname.replace(/^\/functions\/v1\//, "/");
  return new Request(`http://edge-runtime.internal${path}${url.search}`, init);
}

/** Follows redirects like a browser, with a cookie jar of its own. */
export class FakeBrowser {
  private cookies = new Map<string, string>();

  /** `functions`: the handler of each function by name, reached at `publicUrl`. */
  constructor(
    private readonly publicUrl: string,
    private readonly functions: Map<string, Handler>,
  ) {}

  /** Opens `url` and follows redirects until an ovra:// address, a page, or `stop` says so. */
  async open(url: string, stop: (url: URL) => boolean = () => false): Promise<URL> {
    let at = new URL(url);
    for (let hops = 0; hops < 10; ++hops) {
      if (at.protocol === "ovra:" || stop(at)) return at;
      const response = await this.fetch(at);
      const location = response.headers.get("Location");
      await response.body?.cancel();
      if (response.status < 300 || response.status >= 400 || !location) return at;
      at = new URL(location, at);
    }
    throw new Error("too many redirects");
  }

  private async fetch(url: URL): Promise<Response> {
    if (!url.href.startsWith(this.publicUrl + "/functions/v1/")) {
      return await fetch(url, { redirect: "manual" });
    }
    const fn = url.pathname.split("/")[3];
    const cookie = [...this.cookies].map(([k, v]) => `${k}=${v}`).join("; ");
    const response = await this.functions.get(fn)!(
      asRuntime(url, { headers: cookie ? { Cookie: cookie } : {} }),
    );
    const set = response.headers.get("Set-Cookie");
    if (set) {
      const [pair] = set.split(";");
      const eq = pair.indexOf("=");
      this.cookies.set(pair.slice(0, eq), pair.slice(eq + 1));
    }
    return response;
  }
}

/** Everything the functions write to the console while it is on. */
export class LogCapture {
  readonly lines: string[] = [];
  private saved = {
    log: console.log,
    info: console.info,
    warn: console.warn,
    error: console.error,
  };

  constructor() {
    for (const level of ["log", "info", "warn", "error"] as const) {
      console[level] = (...args: unknown[]) => this.lines.push(args.map(String).join(" "));
    }
  }

  contains(text: string): boolean {
    return this.lines.some((line) => line.includes(text));
  }

  [Symbol.dispose]() {
    Object.assign(console, this.saved);
  }
}
