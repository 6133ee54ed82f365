// Answers in the shapes ovra-server gives them.

export function json(status: number, body: unknown, headers: HeadersInit = {}): Response {
  const h = new Headers(headers);
  h.set("Content-Type", "application/json");
  return new Response(JSON.stringify(body), { status, headers: h });
}

/** The OAuth functions' error shape: {"error": "..."}. */
export function plainError(status: number, message: string): Response {
  return json(status, { error: message });
}

/** Chat-completions style errors: {"error": {"message": ...}}, with "code" when given. */
export function functionError(
  status: number,
  message: string,
  headers: HeadersInit = {},
  code?: string,
) {
  return json(status, { error: code ? { message, code } : { message } }, headers);
}

/** What the gateway answers a request without a valid key or token. */
export function invalidJwt(): Response {
  return json(401, { message: "Invalid JWT" });
}

/** Percent-encodes all but the unreserved characters, as the app's own form encoding does. */
export function formEncode(pairs: [string, string][]): string {
  const encode = (text: string) =>
    encodeURIComponent(text).replace(
      /[!'()*]/g,
      (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase(),
    );
  return pairs.map(([k, v]) => `${encode(k)}=${encode(v)}`).join("&");
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

/** A 302 to `location`, with a link for browsers that stop at it (custom schemes). */
export function redirect(location: string, headers: HeadersInit = {}): Response {
  const h = new Headers(headers);
  h.set("Location", location);
  h.set("Cache-Control", "no-store");
  h.set("Content-Type", "text/html; charset=utf-8");
  const body = `<!doctype html><meta charset="utf-8"><title>Ovra</title><p><a href="${
    escapeHtml(location)
  }">Continue</a></p>`;
  return new Response(body, { status: 302, headers: h });
}

/** The bearer token of the request, or "". */
export function bearer(request: Request): string {
  const value = request.headers.get("Authorization") ?? "";
  return value.startsWith("Bearer ") ? value.slice(7).trim() : "";
}

/** What follows "/<fn>/" in the request's path ("start-url"), or null. */
export function route(request: Request, fn: string): string | null {
  const path = new URL(request.url).pathname;
  const at = path.indexOf(`/${fn}/`);
  return at < 0 ? null : path.slice(at + fn.length + 2);
}

/**
 * The request's body as text; null when it is longer than `limit` bytes, by its length or by
 * what arrived, reading no further than that.
 */
export async function boundedText(request: Request, limit: number): Promise<string | null> {
  const declared = Number(request.headers.get("Content-Length") ?? "0");
  if (!request.body) return "";
  const reader = request.body.getReader();
  if (declared > limit) {
    await reader.cancel();
    return null;
  }
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(all);
}
