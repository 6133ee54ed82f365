// The functions' settings, from the project's function secrets under the names ovra-server reads
// from its environment. Nothing secret has a default.

/** Reads one setting; undefined when it is not set. */
export type Env = (name: string) => string | undefined;

/** One service whose OAuth exchange runs in a "<name>-oauth" function. */
export interface Provider {
  /** "slack", "microsoft", "notion", "linear", "todoist" or "ticktick". */
  name: string;
  /** Human name for messages ("Microsoft 365"). */
  title: string;
  clientId: string;
  /** Optional where the provider takes PKCE alone (a public client). */
  clientSecret: string;
  authorizeUrl: string;
  tokenUrl: string;
  /** Empty when the token answer itself names the account. */
  userInfoUrl: string;
  /** Separated as the provider expects them (spaces or commas). */
  scopes: string;
  /** Slack: the scopes of the user token handed to the app. */
  userScopes: string;
  /** Sends a S256 code challenge and its verifier. */
  pkce: boolean;
}

export const providerNames = [
  "slack",
  "microsoft",
  "notion",
  "linear",
  "todoist",
  "ticktick",
] as const;

function defaults(name: string): Provider {
  const make = (
    title: string,
    authorizeUrl: string,
    tokenUrl: string,
    userInfoUrl: string,
    scopes: string,
    pkce: boolean,
  ): Provider => ({
    name,
    title,
    clientId: "",
    clientSecret: "",
    authorizeUrl,
    tokenUrl,
    userInfoUrl,
    scopes,
    userScopes: "",
    pkce,
  });
  switch (name) {
    case "slack":
      return {
        ...make(
          "Slack",
          "https://slack.com/oauth/v2/authorize",
          "https://slack.com/api/oauth.v2.access",
          "",
          "",
          false,
        ),
        // The app reads channels and messages as the user who connected.
        userScopes: "channels:history,channels:read,groups:history,groups:read,im:history," +
          "im:read,mpim:history,mpim:read,users:read",
      };
    case "microsoft":
      return make(
        "Microsoft 365",
        "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
        "https://login.microsoftonline.com/common/oauth2/v2.0/token",
        "https://graph.microsoft.com/v1.0/me",
        "openid profile email offline_access User.Read Mail.Read Calendars.Read Chat.Read",
        true,
      );
    case "notion":
      return make(
        "Notion",
        "https://api.notion.com/v1/oauth/authorize",
        "https://api.notion.com/v1/oauth/token",
        "",
        "",
        false,
      );
    case "linear":
      return make(
        "Linear",
        "https://linear.app/oauth/authorize",
        "https://api.linear.app/oauth/token",
        "https://api.linear.app/graphql",
        "read",
        true,
      );
    case "todoist":
      return make(
        "Todoist",
        "https://todoist.com/oauth/authorize",
        "https://todoist.com/oauth/access_token",
        "https://api.todoist.com/api/v1/user",
        "data:read_write",
        false,
      );
    case "ticktick":
      return make(
        "TickTick",
        "https://ticktick.com/oauth/authorize",
        "https://ticktick.com/oauth/token",
        "",
        "tasks:read tasks:write",
        false,
      );
  }
  throw new Error(`unknown provider ${name}`);
}

const textSettings = [
  ["CLIENT_ID", "clientId"],
  ["CLIENT_SECRET", "clientSecret"],
  ["SCOPES", "scopes"],
  ["USER_SCOPES", "userScopes"],
] as const;
const urlSettings = [
  ["AUTHORIZE_URL", "authorizeUrl"],
  ["TOKEN_URL", "tokenUrl"],
  ["USER_INFO_URL", "userInfoUrl"],
] as const;

/** The provider's defaults overlaid with OVRA_SERVER_<NAME>_* settings; throws on a bad one. */
export function loadProvider(name: string, env: Env): Provider {
  const p = defaults(name);
  const prefix = `OVRA_SERVER_${name.toUpperCase()}_`;
  for (const [suffix, field] of textSettings) {
    const value = env(prefix + suffix);
    if (value !== undefined) p[field] = value;
  }
  for (const [suffix, field] of urlSettings) {
    const value = env(prefix + suffix);
    if (value === undefined) continue;
    if (value !== "" && !URL.canParse(value)) {
      throw new Error(`${prefix}${suffix} is not an absolute URL`);
    }
    p[field] = value;
  }
  return p;
}

/** Where the functions reach the project, and the address browsers reach it at. */
export interface Project {
  url: string;
  anonKey: string;
  serviceKey: string;
  /** Callbacks are built on it; SUPABASE_URL unless OVRA_SERVER_PUBLIC_URL says otherwise. */
  publicUrl: string;
}

export function loadProject(env: Env): Project {
  const url = env("SUPABASE_URL") ?? "";
  return {
    url,
    anonKey: env("SUPABASE_ANON_KEY") ?? "",
    serviceKey: env("SUPABASE_SERVICE_ROLE_KEY") ?? "",
    publicUrl: env("OVRA_SERVER_PUBLIC_URL") || url,
  };
}

/** The AI proxy: the endpoint and key it relays to, the model, answer cap and daily requests. */
export interface AiSettings {
  endpoint: string;
  key: string;
  model: string;
  maxTokens: number;
  dailyLimit: number;
}

function wholeNumber(env: Env, name: string, fallback: number, least: number): number {
  const text = env(name);
  if (text === undefined || text === "") return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < least) {
    throw new Error(`${name} takes a whole number of at least ${least}`);
  }
  return value;
}

export function loadAi(env: Env): AiSettings {
  return {
    endpoint: env("OVRA_SERVER_AI_ENDPOINT") ?? "",
    key: env("OVRA_SERVER_AI_KEY") ?? "",
    model: env("OVRA_SERVER_AI_MODEL") || "gpt-4o-mini",
    maxTokens: wholeNumber(env, "OVRA_SERVER_AI_MAX_TOKENS", 2048, 1),
    dailyLimit: wholeNumber(env, "OVRA_SERVER_AI_DAILY_LIMIT", 200, 0),
  };
}
