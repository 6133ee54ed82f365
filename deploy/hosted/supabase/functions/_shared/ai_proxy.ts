// The "ai-proxy/chat" function: relays a chat-completions request to the configured endpoint with
// the project's own key, on the configured model with capped answers, and a daily number of
// requests per user; relays the answer.
import { bearer, boundedText, functionError, invalidJwt, json, route } from "./http.ts";
import { Platform } from "./platform.ts";
import { type AiSettings, type Env, loadAi, loadProject } from "./settings.ts";

const kUpstreamTimeoutMs = 60000;
const kMaxBodyBytes = 1 << 20;
// Relayed when given, as the app sends them.
const kOptionalFields = ["temperature", "response_format", "stream"];

export interface AiContext {
  env: Env;
  now?: () => Date;
}

// The request as relayed: the project's model, answers no longer than its cap, and only the
// fields the app sends. The daily limit counts requests, so anything that multiplies what one
// costs ("n", "tools", "audio", "service_tier", ...) stays behind.
function pinned(request: Record<string, unknown>, ai: AiSettings): string {
  const out: Record<string, unknown> = { model: ai.model };
  if (Object.hasOwn(request, "messages")) out.messages = request.messages;
  const asked = request.max_tokens;
  const within = typeof asked === "number" && asked >= 1 && asked <= ai.maxTokens;
  out.max_tokens = within ? asked : ai.maxTokens;
  for (const key of kOptionalFields) {
    if (Object.hasOwn(request, key)) out[key] = request[key];
  }
  return JSON.stringify(out);
}

function secondsToUtcMidnight(now: Date): number {
  const midnight = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() + 1);
  return Math.floor((midnight - now.getTime()) / 1000) + 1;
}

export function aiProxyFunction(context: AiContext) {
  const now = context.now ?? (() => new Date());
  return async (request: Request): Promise<Response> => {
    let ai: AiSettings;
    try {
      ai = loadAi(context.env);
    } catch (e) {
      console.error(`[ai-proxy] ${(e as Error).message}`);
      return functionError(500, "The AI proxy is misconfigured.");
    }
    const platform = new Platform(loadProject(context.env));
    try {
      return await relay(request, ai, platform, now);
    } catch (e) {
      console.error(`[ai-proxy] ${(e as Error).name}: ${(e as Error).message.slice(0, 80)}`);
      return functionError(500, "The AI proxy failed. Try again.");
    }
  };
}

async function relay(request: Request, ai: AiSettings, platform: Platform, now: () => Date) {
  // Functions take the anon key or a user's token as bearer; the app sends the user's aside.
  const token = bearer(request);
  const isAnonKey = token !== "" && token === platform.anonKey;
  const bearerUser = isAnonKey ? null : await platform.userFromToken(token);
  if (!isAnonKey && !bearerUser) return invalidJwt();
  if (route(request, "ai-proxy") !== "chat" || request.method !== "POST") {
    return functionError(404, "Unknown AI proxy route.");
  }
  const aside = request.headers.get("x-user-token") ?? "";
  const user = aside ? await platform.userFromToken(aside) : bearerUser;
  if (!user) return functionError(401, "Sign in to use the AI features.");

  if (!ai.endpoint || !ai.key) {
    return functionError(
      503,
      "The AI proxy is not configured on this project (no AI endpoint and key).",
    );
  }
  const text = await boundedText(request, kMaxBodyBytes);
  if (text === null) return json(413, { message: "Request size limit exceeded" });
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    body = null;
  }
  if (body === null || typeof body !== "object" || Array.isArray(body)) {
    return functionError(400, "The request body must be a JSON object.");
  }
  const allowed = await platform.rpc("ai_take_daily_request", {
    p_user_id: user.id,
    p_limit: ai.dailyLimit,
  });
  if (allowed !== true) {
    return functionError(429, "Daily AI request limit reached. Try again tomorrow.", {
      "Retry-After": String(secondsToUtcMidnight(now())),
    });
  }

  let upstream: Response;
  try {
    upstream = await fetch(ai.endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${ai.key}` },
      body: pinned(body as Record<string, unknown>, ai),
      redirect: "manual",
      signal: AbortSignal.timeout(kUpstreamTimeoutMs),
    });
  } catch {
    return functionError(502, "The AI service could not be reached.");
  }
  if (upstream.status === 401 || upstream.status === 403) {
    // The service refused the project's key: to the caller that is the service failing, never a
    // refusal of their own token. Its text may quote part of the key, so it stays here.
    await upstream.body?.cancel();
    console.error(`[ai-proxy] the AI service refused the project's key (${upstream.status})`);
    return functionError(502, "The AI service is unavailable.", {}, "ai_provider_refused");
  }
  const headers = new Headers({
    "Content-Type": upstream.headers.get("Content-Type") || "application/json",
  });
  const retry = upstream.headers.get("Retry-After");
  if (retry !== null) headers.set("Retry-After", retry);
  return new Response(await upstream.arrayBuffer(), { status: upstream.status, headers });
}
