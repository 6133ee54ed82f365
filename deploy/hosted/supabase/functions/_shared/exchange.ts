// The server side of an authorization: trades the code at the provider's token endpoint and asks
// its identity endpoint whose account the tokens are for; and later trades a refresh token for
// new tokens with the client secret, which the app never holds.
import { type ProviderAccount, providerAccount } from "./account.ts";
import { OAuthFailure } from "./failure.ts";
import { formEncode } from "./http.ts";
import type { Provider } from "./settings.ts";

type Json = Record<string, unknown>;

const kLinearViewer =
  '{"query":"query { viewer { id name email organization { id name urlKey } } }"}';

// Notion and TickTick take the client as HTTP Basic credentials; the others in the form.
function basicClient(provider: Provider): boolean {
  return provider.name === "notion" || provider.name === "ticktick";
}

// The provider's own short error text ("invalid_grant"), never its whole body.
function providerError(body: string): string {
  try {
    const error = JSON.parse(body)?.error;
    const text = typeof error === "string" ? error : String(error?.code ?? "");
    return text.slice(0, 80);
  } catch {
    return "";
  }
}

/** The JSON object answered with 200; throws OAuthFailure with `reason` otherwise. */
async function send(
  url: string,
  init: RequestInit,
  title: string,
  reason: string,
  deadline: AbortSignal,
) {
  let body: string;
  let response: Response;
  try {
    response = await fetch(url, { ...init, redirect: "manual", signal: deadline });
    body = await response.text();
  } catch {
    throw new OAuthFailure(
      reason,
      deadline.aborted ? `${title} did not answer in time.` : `${title} could not be reached.`,
    );
  }
  if (response.status !== 200) {
    const error = providerError(body);
    throw new OAuthFailure(
      reason,
      `${title} answered HTTP ${response.status}${error ? ` (${error})` : ""}.`,
    );
  }
  let answer: unknown;
  try {
    answer = JSON.parse(body);
  } catch {
    answer = null;
  }
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) {
    throw new OAuthFailure(reason, `${title} answered something other than JSON.`);
  }
  return answer as Json;
}

async function tokens(
  provider: Provider,
  code: string,
  redirectUri: string,
  verifier: string,
  deadline: AbortSignal,
) {
  const headers: Record<string, string> = {};
  let body: string;
  if (basicClient(provider)) {
    headers.Authorization = "Basic " +
      btoa(String.fromCharCode(
        ...new TextEncoder().encode(`${provider.clientId}:${provider.clientSecret}`),
      ));
  }
  if (provider.name === "notion") {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify({ grant_type: "authorization_code", code, redirect_uri: redirectUri });
  } else {
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    const form: [string, string][] = [["grant_type", "authorization_code"], ["code", code]];
    // Todoist knows the registered address alone.
    if (provider.name !== "todoist") form.push(["redirect_uri", redirectUri]);
    if (!basicClient(provider)) {
      form.push(["client_id", provider.clientId]);
      if (provider.clientSecret) form.push(["client_secret", provider.clientSecret]);
    }
    if (provider.name === "ticktick") form.push(["scope", provider.scopes]);
    if (verifier) form.push(["code_verifier", verifier]);
    body = formEncode(form);
  }
  const answer = await send(
    provider.tokenUrl,
    { method: "POST", headers, body },
    provider.title,
    "token_exchange_failed",
    deadline,
  );
  // Slack answers 200 with ok false.
  if (provider.name === "slack" && answer.ok !== true) {
    throw new OAuthFailure(
      "token_exchange_failed",
      "Slack refused the authorization: " + String(answer.error ?? "").slice(0, 80),
    );
  }
  return answer;
}

async function identity(provider: Provider, accessToken: string, deadline: AbortSignal) {
  const headers: Record<string, string> = {
    Authorization: `Bearer ${accessToken}`,
    Accept: "application/json",
  };
  if (provider.name === "linear") {
    headers["Content-Type"] = "application/json";
    return await send(
      provider.userInfoUrl,
      { method: "POST", headers, body: kLinearViewer },
      provider.title,
      "account_lookup_failed",
      deadline,
    );
  }
  return await send(
    provider.userInfoUrl,
    { method: "GET", headers },
    provider.title,
    "account_lookup_failed",
    deadline,
  );
}

/** Throws OAuthFailure when the provider refuses or answers without what is needed. */
export async function connect(
  provider: Provider,
  code: string,
  redirectUri: string,
  verifier: string,
  service: string,
  now: () => Date,
  deadlineMs: number,
): Promise<ProviderAccount> {
  // The browser and this call wait on the provider: its answers get one deadline in all, which
  // a trickle of bytes does not push back.
  const deadline = AbortSignal.timeout(deadlineMs);
  const granted = await tokens(provider, code, redirectUri, verifier, deadline);
  const accessToken = typeof granted.access_token === "string" ? granted.access_token : "";
  const asksIdentity = ["microsoft", "linear", "todoist"].includes(provider.name);
  const who = asksIdentity && accessToken ? await identity(provider, accessToken, deadline) : {};
  return providerAccount(provider, granted, who, service, now());
}

/**
 * New tokens for a refresh token; null when the provider refused the refresh token itself (only
 * connecting again helps). Throws OAuthFailure when the provider fails otherwise.
 */
export async function renew(
  provider: Provider,
  refreshToken: string,
  deadlineMs: number,
): Promise<Json | null> {
  const form: [string, string][] = [
    ["grant_type", "refresh_token"],
    ["refresh_token", refreshToken],
    ["client_id", provider.clientId],
  ];
  if (provider.clientSecret) form.push(["client_secret", provider.clientSecret]);
  if (provider.scopes) form.push(["scope", provider.scopes]);
  let response: Response;
  let body: string;
  try {
    response = await fetch(provider.tokenUrl, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formEncode(form),
      redirect: "manual",
      signal: AbortSignal.timeout(deadlineMs),
    });
    body = await response.text();
  } catch {
    throw new OAuthFailure("token_refresh_failed", `${provider.title} could not be reached.`);
  }
  let answer: unknown = null;
  try {
    answer = JSON.parse(body);
  } catch {
    // not JSON
  }
  const tokens = answer !== null && typeof answer === "object" ? answer as Json : {};
  if (response.status === 200 && typeof tokens.access_token === "string") return tokens;
  if (providerError(body) === "invalid_grant") return null;
  throw new OAuthFailure(
    "token_refresh_failed",
    `${provider.title} answered HTTP ${response.status}.`,
  );
}
