// The AI proxy against a chat-completions endpoint faked on loopback and a fake of the project's
// auth and database interfaces.
import { assert, assertEquals, assertFalse } from "./assert.ts";
import { asRuntime, FakeProject, jsonAnswer, LogCapture, LoopbackServer } from "./fakes.ts";
import { aiProxyFunction } from "../_shared/ai_proxy.ts";

const chat = {
  model: "gpt-4o-mini",
  messages: [{ role: "user", content: "Say 'ok' and nothing else." }],
  max_tokens: 5,
  temperature: 0.3,
  stream: false,
};

async function withProxy(
  answers: Response[],
  settings: Record<string, string>,
  body: (
    send: (headers: Record<string, string>, payload?: unknown, path?: string) => Promise<Response>,
    project: FakeProject,
    upstream: LoopbackServer,
  ) => Promise<void>,
) {
  const project = new FakeProject();
  const upstream = new LoopbackServer(() =>
    answers.shift() ?? new Response("no answer left", { status: 500 })
  );
  const env: Record<string, string> = {
    SUPABASE_URL: project.http.url,
    SUPABASE_ANON_KEY: project.anonKey,
    SUPABASE_SERVICE_ROLE_KEY: project.serviceKey,
    OVRA_SERVER_AI_ENDPOINT: `${upstream.url}/v1/chat/completions`,
    OVRA_SERVER_AI_KEY: "sk-project-side",
    ...settings,
  };
  const proxy = aiProxyFunction({ env: (k) => env[k], now: () => new Date(project.now) });
  const send = (headers: Record<string, string>, payload: unknown = chat, path = "chat") =>
    proxy(
      asRuntime(`https://ovra-project.test/functions/v1/ai-proxy/${path}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", ...headers },
        body: typeof payload === "string" ? payload : JSON.stringify(payload),
      }),
    );
  try {
    await body(send, project, upstream);
  } finally {
    await upstream.close();
    await project.http.close();
  }
}

Deno.test("the AI proxy relays the request with the project's key, and the answer", () => {
  const answer = { choices: [{ message: { role: "assistant", content: "ok" } }] };
  return withProxy(
    [
      jsonAnswer(answer),
      jsonAnswer({ error: { message: "slow down" } }, 429, { "Retry-After": "120" }),
    ],
    {},
    async (send, project, upstream) => {
      using logs = new LogCapture();
      const ada = project.addUser("ada@example.com");
      // The app's request: the anon key as bearer, the user's token aside.
      const app = { Authorization: `Bearer ${project.anonKey}`, "x-user-token": ada.token };
      const ok = await send(app);
      assertEquals(ok.status, 200);
      assertEquals(await ok.json(), answer);
      assertEquals(upstream.requests.length, 1);
      const sent = upstream.requests[0];
      assertEquals(sent.headers.get("Authorization"), "Bearer sk-project-side");
      assertEquals(JSON.parse(sent.body), chat);
      // Neither the anon key nor the user's token travels on.
      assertEquals(sent.headers.get("x-user-token"), null);
      assertFalse(sent.body.includes(project.anonKey) || sent.body.includes(ada.token));

      const limited = await send(app);
      assertEquals(limited.status, 429);
      assertEquals((await limited.json()).error.message, "slow down");
      assertEquals(limited.headers.get("Retry-After"), "120");
      assertFalse(logs.contains("sk-project-side") || logs.contains(ada.token));
    },
  );
});

Deno.test("the AI proxy pins the model, caps answers and counts requests per UTC day", () =>
  withProxy(
    Array.from({ length: 4 }, () => jsonAnswer({ choices: [] })),
    {
      OVRA_SERVER_AI_MODEL: "pinned-model",
      OVRA_SERVER_AI_MAX_TOKENS: "100",
      OVRA_SERVER_AI_DAILY_LIMIT: "2",
    },
    async (send, project, upstream) => {
      project.now = Date.UTC(2026, 11, 14, 23, 30);
      const ada = project.addUser("ada@example.com");
      const greedy = { ...chat, model: "the-most-expensive-model", max_tokens: 100000 };
      // The usual way of other clients: the user's token as bearer.
      const asUser = (token: string) => ({ Authorization: `Bearer ${token}` });
      assertEquals((await send(asUser(ada.token), greedy)).status, 200);
      assertEquals(
        (await send({ Authorization: `Bearer ${project.anonKey}`, "x-user-token": ada.token }))
          .status,
        200,
      );
      const relayed = JSON.parse(upstream.requests[0].body);
      assertEquals(relayed.model, "pinned-model");
      assertEquals(relayed.max_tokens, 100);
      assertEquals(JSON.parse(upstream.requests[1].body).max_tokens, 5);

      const limited = await send(asUser(ada.token), greedy);
      assertEquals(limited.status, 429);
      assert((await limited.json()).error.message);
      assertEquals(limited.headers.get("Retry-After"), String(30 * 60 + 1));
      assertEquals(upstream.requests.length, 2);
      // Another user has a count of their own; the next UTC day starts afresh.
      const bob = project.addUser("bob@example.com");
      assertEquals((await send(asUser(bob.token), greedy)).status, 200);
      project.advance(1800);
      assertEquals((await send(asUser(ada.token))).status, 200);
    },
  ));

Deno.test("the AI proxy refuses callers without a key, a user or a usable request", () =>
  withProxy([], {}, async (send, project) => {
    const key = { Authorization: `Bearer ${project.anonKey}` };
    const ada = project.addUser("ada@example.com");
    const cases: [Record<string, string>, unknown, string, number][] = [
      [{}, chat, "chat", 401],
      [{ Authorization: "Bearer forged" }, chat, "chat", 401],
      [key, chat, "chat", 401],
      [{ ...key, "x-user-token": "forged" }, chat, "chat", 401],
      [{ ...key, "x-user-token": ada.token }, "[1, 2]", "chat", 400],
      [{ ...key, "x-user-token": ada.token }, "not json", "chat", 400],
      [{ ...key, "x-user-token": ada.token }, chat, "other", 404],
    ];
    for (const [headers, payload, path, status] of cases) {
      const response = await send(headers, payload, path);
      assertEquals(response.status, status, `${JSON.stringify(headers)} ${path}`);
      await response.body?.cancel();
    }
    // Requests that were refused count for nothing.
    assertEquals(project.aiUsage.size, 0);
  }));

Deno.test("the AI proxy without an endpoint and key says it is not configured", () =>
  withProxy([], { OVRA_SERVER_AI_KEY: "" }, async (send, project) => {
    const ada = project.addUser("ada@example.com");
    const response = await send({ Authorization: `Bearer ${ada.token}` });
    assertEquals(response.status, 503);
    assert((await response.json()).error.message);
  }));
