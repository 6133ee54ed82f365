// The OAuth functions against each service faked on loopback and a fake of the project's auth and
// database interfaces, the test playing the app (start-url, the claim of a session key, Slack's
// token route, Microsoft's renewal) and the browser.
import { assert, assertEquals, assertFalse, assertStringIncludes } from "./assert.ts";
import {
  asRuntime,
  FakeBrowser,
  FakeProject,
  FakeProvider,
  type Handler,
  jsonAnswer,
  LogCapture,
} from "./fakes.ts";
import { oauthFunction } from "../_shared/oauth.ts";
import { providerNames } from "../_shared/settings.ts";

const publicUrl = "https://ovra-project.test";
type Keys = [string, string][];

class World {
  readonly project = new FakeProject();
  readonly providers = new Map<string, FakeProvider>();
  readonly functions = new Map<string, Handler>();

  constructor(extra: Record<string, string>, exchangeMs?: number) {
    const settings: Record<string, string> = {
      SUPABASE_URL: this.project.http.url,
      SUPABASE_ANON_KEY: this.project.anonKey,
      SUPABASE_SERVICE_ROLE_KEY: this.project.serviceKey,
      OVRA_SERVER_PUBLIC_URL: publicUrl,
    };
    for (const name of providerNames) {
      const fake = new FakeProvider(name, `${publicUrl}/functions/v1/${name}-oauth/callback`);
      this.providers.set(name, fake);
      Object.assign(settings, fake.settings());
    }
    Object.assign(settings, extra);
    for (const name of providerNames) {
      this.functions.set(
        `${name}-oauth`,
        oauthFunction(name, {
          env: (key) => settings[key],
          now: () => new Date(this.project.now),
          exchangeMs,
        }),
      );
    }
  }

  provider(name: string): FakeProvider {
    return this.providers.get(name)!;
  }

  browser(): FakeBrowser {
    return new FakeBrowser(publicUrl, this.functions);
  }

  /** The app's request: the anon key as apikey and bearer, the user's token aside. */
  async call(name: string, route: string, headers: Record<string, string> = {}, method = "GET") {
    const request = asRuntime(`${publicUrl}/functions/v1/${name}-oauth/${route}`, {
      method,
      headers: {
        apikey: this.project.anonKey,
        Authorization: `Bearer ${this.project.anonKey}`,
        ...headers,
      },
    });
    const response = await this.functions.get(`${name}-oauth`)!(request);
    return { status: response.status, body: await response.json() };
  }

  async startUrl(name: string, userToken: string, service = "outlook") {
    return await this.call(
      name,
      "start-url" + (name === "microsoft" ? `?service=${service}` : ""),
      { "x-user-token": userToken },
    );
  }

  async authUrl(name: string, userToken: string): Promise<string> {
    const start = await this.startUrl(name, userToken);
    assertEquals(start.status, 200, JSON.stringify(start.body));
    return start.body.auth_url;
  }

  async connect(name: string, userToken: string, browser = this.browser()): Promise<URL> {
    return await browser.open(await this.authUrl(name, userToken));
  }

  /** The trip up to the provider sending the browser back to the function. */
  async callbackOf(name: string, userToken: string, browser: FakeBrowser): Promise<URL> {
    return await browser.open(
      await this.authUrl(name, userToken),
      (u) => u.pathname.endsWith("/callback"),
    );
  }

  rows(table: string, userId: string) {
    return this.project.table(table).filter((r) => r.user_id === userId);
  }

  /** Slack's token route as the app asks it: the session key, and the user's token aside. */
  async slackToken(session: string, userToken: string) {
    const route = `token?session=${encodeURIComponent(session)}`;
    return (await this.call("slack", route, { "x-user-token": userToken })).body;
  }

  /** The others' claim of a session key, as the app makes it. */
  async claim(name: string, session: string, userToken: string) {
    const route = `claim?session=${encodeURIComponent(session)}`;
    return await this.call(name, route, { "x-user-token": userToken }, "POST");
  }

  /** A whole connect: the browser's trip, then the app's claim of the key it brought back. */
  async connectAndClaim(name: string, userToken: string, browser = this.browser()) {
    const back = await this.connect(name, userToken, browser);
    const claim = await this.claim(name, sessionOf(back), userToken);
    return { back, claim };
  }

  async close() {
    await this.project.http.close();
    for (const fake of this.providers.values()) await fake.http.close();
  }
}

async function withWorld(
  body: (w: World) => Promise<void>,
  extra: Record<string, string> = {},
  exchangeMs?: number,
) {
  const world = new World(extra, exchangeMs);
  try {
    await body(world);
  } finally {
    await world.close();
  }
}

/** The keys of an ovra:// callback, without the state it ends with. */
function keysOf(url: URL): Keys {
  const keys: Keys = [...url.searchParams];
  assertEquals(keys.at(-1)?.[0], "state", url.href);
  return keys.slice(0, -1);
}

function stateOf(url: URL): string {
  return url.searchParams.get("state") ?? "";
}

/** The session key of a callback that carries it and nothing else but the state. */
function sessionOf(url: URL): string {
  const keys = keysOf(url);
  assertEquals(keys.map(([k]) => k), ["session"], url.href);
  return keys[0][1];
}

const kUnknownKey = (title: string) => ({
  ok: false,
  error: `The session key is unknown, used or expired. Connect ${title} again.`,
});

interface RowCase {
  provider: string;
  title: string;
  table: string;
  remoteColumn: string;
  remoteId: (p: FakeProvider) => string;
  callback: (p: FakeProvider) => Keys;
}

const rowCases: RowCase[] = [
  {
    provider: "microsoft",
    title: "Microsoft 365",
    table: "microsoft_connections",
    remoteColumn: "microsoft_user_id",
    remoteId: (p) => p.account.id,
    callback: (p) => [["status", "success"], ["microsoft_user_id", p.account.id], [
      "email",
      p.account.email,
    ], ["name", p.account.name]],
  },
  {
    provider: "notion",
    title: "Notion",
    table: "notion_connections",
    remoteColumn: "notion_workspace_id",
    remoteId: (p) => p.account.groupId,
    callback: (p) => [["status", "success"], ["workspace_id", p.account.groupId], [
      "workspace",
      p.account.groupName,
    ]],
  },
  {
    provider: "linear",
    title: "Linear",
    table: "linear_connections",
    remoteColumn: "linear_organization_id",
    remoteId: (p) => p.account.groupId,
    callback: (p) => [["status", "success"], ["organization_id", p.account.groupId], [
      "organization",
      p.account.groupName,
    ]],
  },
  {
    provider: "todoist",
    title: "Todoist",
    table: "todoist_connections",
    remoteColumn: "todoist_user_id",
    remoteId: () => "4242",
    callback: (p) => [["status", "success"], ["account_id", "$row"], ["user", p.account.name]],
  },
  {
    provider: "ticktick",
    title: "TickTick",
    table: "ticktick_connections",
    remoteColumn: "ticktick_user_id",
    remoteId: () => "primary",
    callback: () => [["status", "success"], ["account_id", "$row"]],
  },
];

Deno.test("each provider connects the account for the user who started, for them alone", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    const secrets: string[] = [];
    for (const c of rowCases) {
      const provider = w.provider(c.provider);
      const start = await w.startUrl(c.provider, ada.token);
      assertEquals(start.status, 200, c.provider);
      assert(start.body.ok);
      assertEquals(Date.parse(start.body.expires_at) - w.project.now, 600_000);
      assertEquals(start.body.expires_at.length, 20, "whole seconds, in UTC");

      const browser = w.browser();
      const back = await browser.open(start.body.auth_url);
      assertEquals(back.protocol, "ovra:");
      assertEquals(back.host, c.provider);
      assertEquals(stateOf(back), start.body.state);
      const session = sessionOf(back);
      // Nothing is saved until the app that holds the key claims it.
      assertEquals(w.rows(c.table, ada.id), [], c.provider);
      // What waits in the database cannot be read without the key.
      for (const kept of w.project.sessions.values()) {
        assertFalse(kept.sealed.includes(provider.accessTokens.at(-1)!));
      }

      const claim = await w.claim(c.provider, session, ada.token);
      assertEquals(claim.status, 200, c.provider);
      const listed = w.rows(c.table, ada.id);
      assertEquals(listed.length, 1, c.provider);
      const row = listed[0];
      const expected = c.callback(provider).map(([k, v]): [string, string] => [
        k,
        v === "$row" ? String(row.id) : v,
      ]);
      assertEquals(claim.body, { ok: true, callback: Object.fromEntries(expected) });
      assertEquals(row[c.remoteColumn], c.remoteId(provider));
      assertEquals(row.access_token, provider.accessTokens.at(-1));
      if (provider.refreshTokens.length > 0) {
        assertEquals(row.refresh_token, provider.refreshTokens.at(-1));
        assertEquals(Date.parse(row.expires_at as string) - w.project.now, 3600_000);
      }
      assertEquals(w.rows(c.table, bob.id), []);

      // PKCE where the provider takes it: the fake checked the verifier against this.
      const authorize = provider.http.requests.filter((r) => r.path === "/oauth/authorize");
      const pkce = c.provider === "microsoft" || c.provider === "linear";
      assertEquals(authorize.at(-1)!.query.has("code_challenge"), pkce, c.provider);
      // Neither address the browser saw carries a token, or the verifier.
      assertFalse(authorize.at(-1)!.query.has("code_verifier"));
      for (const secret of [...provider.accessTokens, ...provider.refreshTokens]) {
        assertFalse(back.href.includes(secret));
      }

      // Connecting the same account again renews its tokens in the one row.
      assertEquals((await w.connectAndClaim(c.provider, ada.token, browser)).claim.status, 200);
      const again = w.rows(c.table, ada.id);
      assertEquals(again.length, 1);
      assertEquals(again[0].id, row.id);
      assertEquals(again[0].access_token, provider.accessTokens.at(-1));
      secrets.push(
        ...provider.accessTokens,
        ...provider.refreshTokens,
        ...provider.codes,
        start.body.state,
        session,
      );
    }
    // The database keeps no state or key in the clear.
    for (const stored of w.project.states.keys()) assertEquals(stored.length, 64);
    for (const stored of w.project.sessions.keys()) assertEquals(stored.length, 64);
    for (const secret of secrets) assertFalse(logs.contains(secret), secret);
    assert(logs.contains(`connected an account for user ${ada.id}`));
  }));

Deno.test("a forwarded sign-in link saves nothing for the user who asked for it", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    const saved: string[] = [];
    const claims: unknown[] = [];
    for (const c of rowCases) {
      const provider = w.provider(c.provider);
      // Ada sends her unopened link to Bob, whose browser consents with his account.
      const back = await w.browser().open(await w.authUrl(c.provider, ada.token));
      assertEquals(back.protocol, "ovra:", c.provider);
      const opener = provider.accessTokens.at(-1);
      assert(opener, c.provider);
      // The key went to Bob's browser, and is Ada's: his app cannot trade it either.
      const bobs = await w.claim(c.provider, back.searchParams.get("session") ?? "", bob.token);
      for (const row of w.project.table(c.table)) {
        if (row.access_token !== opener) continue;
        saved.push(
          `${c.provider}: ${opener} in a row of ${row.user_id === ada.id ? "Ada" : "Bob"}`,
        );
      }
      claims.push(bobs.body);
    }
    assertEquals(saved, []);
    assertEquals(claims, rowCases.map((c) => kUnknownKey(c.title)));
  }));

Deno.test("a session key is claimed once, within a minute, by its user, at its own service", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    const keys: string[] = [];
    for (const c of rowCases) {
      const provider = w.provider(c.provider);
      const key = sessionOf(await w.connect(c.provider, ada.token));
      const unknown = { status: 200, body: kUnknownKey(c.title) };
      // The key alone, without a signed-in user, is worth nothing.
      assertEquals(await w.claim(c.provider, key, ""), {
        status: 401,
        body: { error: `Sign in to Ovra to connect ${c.title}.` },
      });
      // Another user's claim, or one at another service, leaves the key for its own.
      assertEquals(await w.claim(c.provider, key, bob.token), unknown);
      const other = rowCases.find((o) => o.provider !== c.provider)!;
      assertEquals(await w.claim(other.provider, key, ada.token), {
        status: 200,
        body: kUnknownKey(other.title),
      });
      assertEquals(w.rows(c.table, ada.id), [], c.provider);
      assertEquals((await w.claim(c.provider, key, ada.token)).status, 200);
      const saved = provider.accessTokens.at(-1);
      assertEquals(await w.claim(c.provider, key, ada.token), unknown);

      const late = sessionOf(await w.connect(c.provider, ada.token));
      w.project.advance(61);
      assertEquals(await w.claim(c.provider, late, ada.token), unknown);
      assertEquals(w.rows(c.table, ada.id).map((r) => r.access_token), [saved], c.provider);
      assertEquals(w.rows(c.table, bob.id), []);
      keys.push(key, late);
    }
    for (const key of keys) assertFalse(logs.contains(key));
  }));

Deno.test("a database failure at the authorize page or the callback sends the browser to the app", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const ada = w.project.addUser("ada@example.com");
    const failed = "The connection service failed. Try again.";
    const notSaved = "The connection could not be saved.";
    const cases: [string, string, Keys][] = [
      ["oauth_state_open", "todoist", [["status", "error"], ["reason", "server_error"], [
        "details",
        failed,
      ]]],
      ["oauth_state_take", "linear", [["status", "error"], ["reason", "server_error"], [
        "details",
        failed,
      ]]],
      ["oauth_session_put", "notion", [["status", "error"], ["reason", "server_error"], [
        "details",
        notSaved,
      ]]],
      ["oauth_session_put", "slack", [["error", notSaved]]],
    ];
    for (const [procedure, name, keys] of cases) {
      w.project.failProcedures.clear();
      w.project.failProcedures.add(procedure);
      const start = await w.startUrl(name, ada.token);
      const back = await w.browser().open(start.body.auth_url);
      assertEquals(back.protocol, "ovra:", `${procedure} at ${name}: ${back.href}`);
      assertEquals(keysOf(back), keys, `${procedure} at ${name}`);
      assertEquals(stateOf(back), start.body.state);
    }
    assertFalse(logs.contains("secret"));
  }));

Deno.test("microsoft rows keep each connected service", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    const teams = await w.startUrl("microsoft", ada.token, "teams");
    assertEquals(teams.status, 200);
    const browser = w.browser();
    const key = sessionOf(await browser.open(teams.body.auth_url));
    assertEquals((await w.claim("microsoft", key, ada.token)).status, 200);
    const metadata = () =>
      w.rows("microsoft_connections", ada.id)[0].metadata as Record<string, unknown>;
    assertEquals(metadata().enabled_services, ["teams"]);

    assertEquals((await w.connectAndClaim("microsoft", ada.token, browser)).claim.status, 200);
    assertEquals(w.rows("microsoft_connections", ada.id).length, 1);
    assertEquals(metadata().enabled_services, ["teams", "outlook"]);
    assertEquals(metadata().job_title, "Analyst");

    assertEquals((await w.startUrl("microsoft", ada.token, "mail")).status, 400);
  }));

Deno.test("microsoft renews the tokens of the caller's own connection", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const microsoft = w.provider("microsoft");
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    assertEquals((await w.connectAndClaim("microsoft", ada.token)).claim.status, 200);
    const row = w.rows("microsoft_connections", ada.id)[0];
    const refresh = (id: string, userToken: string) =>
      w.call("microsoft", `refresh?connection_id=${id}`, { "x-user-token": userToken }, "POST");

    w.project.advance(1800);
    const renewed = await refresh(String(row.id), ada.token);
    assertEquals(renewed, {
      status: 200,
      body: {
        ok: true,
        access_token: microsoft.accessTokens.at(-1),
        expires_at: new Date(w.project.now + 3600_000).toISOString().replace(".000", ""),
      },
    });
    assertEquals(microsoft.refreshes, 1);
    assertEquals(row.access_token, microsoft.accessTokens.at(-1));
    assertEquals(row.refresh_token, microsoft.refreshTokens.at(-1));

    // Another user's connection is not found, and nothing of it changes; nor is a made-up one.
    const before = { ...row };
    const notFound = { status: 404, body: { error: "No such connection." } };
    assertEquals(await refresh(String(row.id), bob.token), notFound);
    assertEquals(await refresh(crypto.randomUUID(), ada.token), notFound);
    assertEquals(await refresh("not-an-id", ada.token), notFound);
    assertEquals(row, before);
    assertEquals(microsoft.refreshes, 1);
    assertEquals(await refresh(String(row.id), ""), {
      status: 401,
      body: { error: "Sign in to Ovra to renew a connection." },
    });

    // A provider that keeps its refresh token answers without one; the row keeps it.
    microsoft.failTokenOnce(jsonAnswer({ access_token: "kept-refresh-access", expires_in: 60 }));
    assertEquals((await refresh(String(row.id), ada.token)).status, 200);
    assertEquals(row.access_token, "kept-refresh-access");
    assertEquals(row.refresh_token, before.refresh_token);
    // A provider that fails, and one that refuses the refresh token itself.
    microsoft.failTokenOnce(jsonAnswer({ error: "temporarily_unavailable" }, 503));
    assertEquals(await refresh(String(row.id), ada.token), {
      status: 502,
      body: { ok: false, error: "Microsoft 365 answered HTTP 503." },
    });
    microsoft.revoke(String(row.refresh_token));
    const refused = { status: 401, body: { ok: false, error: "invalid_grant" } };
    assertEquals(await refresh(String(row.id), ada.token), refused);
    assertEquals(row.access_token, "kept-refresh-access");
    for (const secret of [...microsoft.accessTokens, ...microsoft.refreshTokens]) {
      assertFalse(logs.contains(secret), secret);
    }
  }));

Deno.test("slack hands its token over once by session key to its user within a minute", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const slack = w.provider("slack");
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    const start = await w.startUrl("slack", ada.token);
    assertEquals(start.status, 200);
    const back = await w.browser().open(start.body.auth_url);
    assertEquals(back.protocol, "ovra:");
    assertEquals(back.host, "slack");
    assertEquals(stateOf(back), start.body.state);
    // Never the token itself: the ovra:// address is readable in the app's arguments.
    const keys = keysOf(back);
    assertEquals(keys.length, 1);
    assertEquals(keys[0][0], "session");
    const session = keys[0][1];
    // What waits in the database cannot be read without the key.
    const [sealed] = [...w.project.sessions.values()];
    assertFalse(sealed.sealed.includes(slack.accessTokens[0]));

    // The key alone, without a signed-in user, is worth nothing; nor to another user, whose
    // asking leaves it for its own.
    assertEquals(await w.slackToken(session, ""), { error: "Sign in to Ovra to connect Slack." });
    const bobs = await w.slackToken(session, bob.token);
    assertFalse(bobs.ok);
    assertFalse("access_token" in bobs);
    assertEquals(await w.slackToken(session, ada.token), {
      ok: true,
      access_token: slack.accessTokens.at(-1),
      token_type: "user",
      scope: "channels:history,users:read",
      team_id: slack.account.groupId,
      team_name: slack.account.groupName,
      user_id: slack.account.id,
    });
    const reused = await w.slackToken(session, ada.token);
    assertFalse(reused.ok);
    assert(reused.error);
    assertFalse("access_token" in reused);

    const late = keysOf(await w.connect("slack", ada.token))[0][1];
    w.project.advance(61);
    assertFalse((await w.slackToken(late, ada.token)).ok);
    for (const secret of [session, late, slack.accessTokens[0]]) assertFalse(logs.contains(secret));
    assertFalse(logs.contains(stateOf(back)));
  }));

Deno.test("slack's bare authorize route starts no connect", () =>
  withWorld(async (w) => {
    const back = await w.browser().open(`${publicUrl}/functions/v1/slack-oauth/authorize`);
    assertEquals(back.protocol, "ovra:");
    assertEquals(back.searchParams.get("state"), null);
    assertEquals(back.searchParams.get("session"), null);
    assert(back.searchParams.get("error"));
    assertEquals(w.project.states.size, 0);
  }));

Deno.test("denial and a failing token endpoint come back as the app's error shape", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    for (const name of providerNames) {
      const provider = w.provider(name);
      provider.deny();
      const denied = await w.connect(name, ada.token);
      provider.failTokenOnce(jsonAnswer({ error: "invalid_grant", secret: "do-not-relay" }, 400));
      const failed = await w.connect(name, ada.token);
      assertEquals(provider.exchanges, 0);
      assertEquals(denied.host, name);
      assertEquals(failed.host, name);
      assertFalse(failed.href.includes("do-not-relay"));
      if (name === "slack") {
        assertEquals(keysOf(denied), [["error", "The user declined."]]);
        const keys = keysOf(failed);
        assertEquals(keys.length, 1);
        assertEquals(keys[0][0], "error");
        assertStringIncludes(keys[0][1], "HTTP 400 (invalid_grant)");
        continue;
      }
      assertEquals(keysOf(denied), [["status", "error"], ["reason", "access_denied"], [
        "details",
        "The user declined.",
      ]]);
      const keys = keysOf(failed);
      assertEquals(keys.slice(0, 2), [["status", "error"], ["reason", "token_exchange_failed"]]);
      assert(keys[2][1].endsWith("answered HTTP 400 (invalid_grant)."), keys[2][1]);
    }
    for (const c of rowCases) assertEquals(w.rows(c.table, ada.id), [], c.table);
  }));

Deno.test("an account the provider will not name is not saved", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    for (const name of ["microsoft", "linear", "todoist"]) {
      const c = rowCases.find((c) => c.provider === name)!;
      const provider = w.provider(name);
      provider.failIdentityOnce(jsonAnswer({ error: "invalid_token" }, 401));
      const refused = keysOf(await w.connect(name, ada.token));
      assertEquals(refused.length, 3);
      assertEquals(refused[1][1], "account_lookup_failed");
      assert(refused[2][1].endsWith("answered HTTP 401 (invalid_token)."));
      // Granted tokens, but no account to file them under.
      assertEquals(provider.exchanges, 1);
      assertEquals(w.rows(c.table, ada.id), []);
    }
  }));

Deno.test("a connection the database will not save is reported without its answer", () =>
  withWorld(async (w) => {
    using logs = new LogCapture();
    const ada = w.project.addUser("ada@example.com");
    w.project.failWrites = true;
    const { claim } = await w.connectAndClaim("linear", ada.token);
    assertEquals(claim, {
      status: 500,
      body: { ok: false, error: "The connection could not be saved." },
    });
    assertFalse(logs.contains("secret"));
  }));

Deno.test("a claim the database did not save leaves its key to claim once more until it expires", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    const notSaved = {
      status: 500,
      body: { ok: false, error: "The connection could not be saved." },
    };
    const failingClaim = async (name: string, key: string) => {
      w.project.failWrites = true;
      const claim = await w.claim(name, key, ada.token);
      w.project.failWrites = false;
      return claim;
    };
    for (const c of rowCases) {
      const unknown = { status: 200, body: kUnknownKey(c.title) };
      const key = sessionOf(await w.connect(c.provider, ada.token));
      assertEquals(await failingClaim(c.provider, key), notSaved, c.provider);
      // Of two claims at once, one saves the row and the other finds the key used.
      const both = await Promise.all([1, 2].map(() => w.claim(c.provider, key, ada.token)));
      assertEquals(both.map((b) => b.body.ok).sort(), [false, true], c.provider);
      assertEquals(both.find((b) => !b.body.ok), unknown);
      assertEquals(w.rows(c.table, ada.id).length, 1, c.provider);
      assertEquals(await w.claim(c.provider, key, ada.token), unknown);

      // Put back, the key keeps the minute it had from the callback.
      const late = sessionOf(await w.connect(c.provider, ada.token));
      w.project.advance(40);
      assertEquals(await failingClaim(c.provider, late), notSaved, c.provider);
      w.project.advance(21);
      assertEquals(await w.claim(c.provider, late, ada.token), unknown);
    }
  }));

Deno.test("a state is refused when unknown, reused, expired or presented by another browser", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    const bob = w.project.addUser("bob@example.com");
    const refused: Keys = [["status", "error"], ["reason", "invalid_state"]];
    const reason = (url: URL) => keysOf(url).slice(0, 2);
    const linear = w.provider("linear");
    const adasBrowser = w.browser(), bobsBrowser = w.browser();
    const toCallback = (u: URL) => u.pathname.endsWith("/callback");

    // Unknown.
    assertEquals(
      reason(
        await adasBrowser.open(
          `${publicUrl}/functions/v1/linear-oauth/callback?code=linear-code-1&state=made-up`,
        ),
      ),
      refused,
    );

    // Another user's: Bob's callback opened in Ada's browser does nothing for either; Bob's own
    // browser then completes it, for Bob.
    const bobsCallback = await w.callbackOf("linear", bob.token, bobsBrowser);
    assert(bobsCallback.pathname.endsWith("/callback"));
    assertEquals(reason(await adasBrowser.open(bobsCallback.href)), refused);
    assertEquals(linear.exchanges, 0);
    const bobsKey = sessionOf(await bobsBrowser.open(bobsCallback.href));
    assertEquals((await w.claim("linear", bobsKey, bob.token)).status, 200);
    assertEquals(w.rows("linear_connections", bob.id).length, 1);
    assertEquals(w.rows("linear_connections", ada.id), []);

    // Reused: the same callback again is refused and exchanges nothing.
    assertEquals(reason(await bobsBrowser.open(bobsCallback.href)), refused);
    assertEquals(linear.exchanges, 1);

    // An authorization address opens in one browser only.
    const address = await w.authUrl("linear", ada.token);
    assertEquals((await adasBrowser.open(address, toCallback)).protocol, "https:");
    assertEquals(reason(await bobsBrowser.open(address)), refused);

    // Expired after ten minutes, at the authorize page and at the callback.
    const stale = await w.authUrl("linear", ada.token);
    const staleCallback = await w.callbackOf("linear", ada.token, adasBrowser);
    w.project.advance(601);
    assertEquals(reason(await adasBrowser.open(stale)), refused);
    assertEquals(reason(await adasBrowser.open(staleCallback.href)), refused);
    assertEquals(linear.exchanges, 1);
    assertEquals(w.rows("linear_connections", ada.id), []);
  }));

Deno.test("start-url is only for a signed-in caller", () =>
  withWorld(async (w) => {
    for (const name of providerNames) {
      const anonymous = await w.call(name, "start-url", { Authorization: "", apikey: "" });
      assertEquals(anonymous.status, 401, name);
      const keyOnly = await w.call(name, "start-url");
      assertEquals(keyOnly.status, 401);
      assert(keyOnly.body.error, name);
      const forged = await w.startUrl(name, "not-a-token");
      assertEquals(forged.status, 401);
    }
    // The user's token as bearer, the way other clients send it, is enough.
    const ada = w.project.addUser("ada@example.com");
    const direct = await w.call("linear", "start-url", { Authorization: `Bearer ${ada.token}` });
    assertEquals(direct.status, 200);
  }));

Deno.test("a service without a client is not offered, and unknown routes are refused", () =>
  withWorld(async (w) => {
    const off = await w.call("notion", "start-url");
    assertEquals(off.status, 501);
    assertStringIncludes(off.body.error, "OVRA_SERVER_NOTION_CLIENT_ID");
    assertEquals((await w.call("linear", "token")).status, 404);
    assertEquals((await w.call("slack", "refresh", {}, "POST")).status, 404);
    assertEquals((await w.call("linear", "refresh", {}, "POST")).status, 404);
    assertEquals((await w.call("microsoft", "refresh")).status, 404);
    assertEquals((await w.call("slack", "claim", {}, "POST")).status, 404);
    assertEquals((await w.call("linear", "claim")).status, 404);
  }, { OVRA_SERVER_NOTION_CLIENT_ID: "" }));

Deno.test("an unconfigured Slack tells the app at its start", () =>
  withWorld(async (w) => {
    const ada = w.project.addUser("ada@example.com");
    const start = await w.startUrl("slack", ada.token);
    assertEquals(start.status, 501);
    assertStringIncludes(start.body.error, "OVRA_SERVER_SLACK_CLIENT_ID");
  }, { OVRA_SERVER_SLACK_CLIENT_ID: "" }));

Deno.test("a provider that answers too slowly ends the connect with the app's error shape", () =>
  withWorld(
    async (w) => {
      const ada = w.project.addUser("ada@example.com");
      const linear = w.provider("linear");
      const release = linear.holdTokenOnce();
      try {
        const back = await w.connect("linear", ada.token);
        assertEquals(keysOf(back), [["status", "error"], ["reason", "token_exchange_failed"], [
          "details",
          "Linear did not answer in time.",
        ]]);
        assertEquals(w.rows("linear_connections", ada.id), []);
      } finally {
        release();
      }
    },
    {},
    200,
  ));
