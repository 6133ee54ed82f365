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
    send: (
      headers: Record<string, string>,
      payload?: unknown,
      path?: string,
    ) => Promise<Response>,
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
        body: typeof payload === "string" || payload instanceof ReadableStream
          ? payload
          : JSON.stringify(payload),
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

Deno.test("the AI proxy answers the service's refusal of its key as its own failure", () => {
  const refusal = {
    error: {
      message: "Incorrect API key provided: sk-proj****side.",
      type: "invalid_request_error",
      code: "invalid_api_key",
    },
  };
  return withProxy(
    [jsonAnswer(refusal, 401), jsonAnswer(refusal, 403)],
    {},
    async (send, project, upstream) => {
      using logs = new LogCapture();
      const ada = project.addUser("ada@example.com");
      for (const status of [401, 403]) {
        const response = await send({ Authorization: `Bearer ${ada.token}` });
        const text = await response.text();
        assertEquals(response.status, 502, `${status}`);
        const error = JSON.parse(text).error;
        // As ovra-server answers it; the app shows the message.
        assertEquals(error, {
          code: "ai_provider_refused",
          message: "The AI service is unavailable.",
        });
        assertFalse(text.includes("sk-proj") || text.includes("invalid_api_key"), text);
      }
      assertEquals(upstream.requests.length, 2);
      assertFalse(logs.contains("sk-proj"));
    },
  );
});

Deno.test("the AI proxy without an endpoint and key says it is not configured", () =>
  withProxy([], { OVRA_SERVER_AI_KEY: "" }, async (send, project) => {
    const ada = project.addUser("ada@example.com");
    const response = await send({ Authorization: `Bearer ${ada.token}` });
    assertEquals(response.status, 503);
    assert((await response.json()).error.message);
  }));

Deno.test("the AI proxy relays only the fields the app sends", () =>
  withProxy([jsonAnswer({ choices: [] })], { OVRA_SERVER_AI_MODEL: "pinned-model" }, async (
    send,
    project,
    upstream,
  ) => {
    const ada = project.addUser("ada@example.com");
    const asked = {
      ...chat,
      stream: true,
      response_format: { type: "json_object" },
      // Each of these multiplies or widens what one counted request costs.
      n: 128,
      tools: [{ type: "function", function: { name: "search", parameters: {} } }],
      tool_choice: "auto",
      store: true,
      service_tier: "priority",
      audio: { voice: "alloy", format: "wav" },
      modalities: ["text", "audio"],
      max_completion_tokens: 50,
    };
    const response = await send({ Authorization: `Bearer ${ada.token}` }, asked);
    assertEquals(response.status, 200);
    await response.body?.cancel();
    assertEquals(JSON.parse(upstream.requests[0].body), {
      model: "pinned-model",
      messages: chat.messages,
      max_tokens: 5,
      temperature: 0.3,
      response_format: { type: "json_object" },
      stream: true,
    });
  }));

Deno.test("the AI proxy refuses a body over 1 MiB, and stops reading it there", () =>
  withProxy([jsonAnswer({ choices: [] })], {}, async (send, project, upstream) => {
    const ada = project.addUser("ada@example.com");
    const headers = { Authorization: `Bearer ${ada.token}` };
    const sized = (bytes: number) => {
      const text = JSON.stringify({ ...chat, messages: [{ role: "user", content: "" }] });
      const at = text.indexOf('""') + 1;
      return text.slice(0, at) + "x".repeat(bytes - text.length) + text.slice(at);
    };
    const tooLarge = { message: "Request size limit exceeded" };
    const over = await send(headers, sized((1 << 20) + 1));
    assertEquals(over.status, 413);
    assertEquals(await over.json(), tooLarge);
    // A length over the limit is refused before anything is read.
    const declared = await send({ ...headers, "Content-Length": String(2 << 20) }, chat);
    assertEquals(declared.status, 413);
    assertEquals(await declared.json(), tooLarge);

    // A body without a length, far longer than the limit: read no further than past it.
    const chunk = new Uint8Array(64 * 1024).fill(0x20);
    let pulled = 0;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        ++pulled;
        controller.enqueue(chunk);
        if (pulled === 48) controller.close();
      },
    });
    const streamed = await send(headers, endless);
    assertEquals(streamed.status, 413);
    await streamed.body?.cancel();
    assert(pulled <= 18, `${pulled} chunks of 64 KiB read`);
    // Nothing was relayed or counted; exactly 1 MiB still is.
    assertEquals(upstream.requests.length, 0);
    assertEquals(project.aiUsage.size, 0);
    const within = await send(headers, sized(1 << 20));
    assertEquals(within.status, 200);
    await within.body?.cancel();
    assertEquals(upstream.requests.length, 1);
  }));
