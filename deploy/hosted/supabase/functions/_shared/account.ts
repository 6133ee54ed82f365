// The account a token answer (and the provider's identity answer) describe: the connection row
// to keep for the user and what the app's callback says about it. Slack keeps no row.
import { OAuthFailure } from "./failure.ts";
import type { Provider } from "./settings.ts";

type Json = Record<string, unknown>;

export interface SlackGrant {
  access_token: string;
  token_type: string;
  scope: string;
  team_id: string;
  team_name: string;
  user_id: string;
}

export interface ProviderAccount {
  /** Empty for Slack. */
  table: string;
  /** The row's columns, tokens included, without "user_id". */
  row: Json;
  /** The unique key a reconnect of the same account updates: "user_id" and the remote id. */
  conflictKey: string[];
  /** Success keys of the ovra://<provider> redirect, in order; "$row_id" is the saved row's id. */
  callback: [string, string][];
  slack?: SlackGrant;
}

function object(value: unknown): Json {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value as Json : {};
}

function text(value: unknown): string {
  // Ids arrive as text or as numbers (Todoist).
  if (typeof value === "number") return String(Math.trunc(value));
  return typeof value === "string" ? value : "";
}

function optional(value: string): string | null {
  return value === "" ? null : value;
}

function missing(provider: Provider, what: string): never {
  throw new OAuthFailure(
    "account_lookup_failed",
    `${provider.title} did not say which ${what} was connected.`,
  );
}

// Linear answers the granted scopes as a list.
function scopeText(scope: unknown): string {
  return Array.isArray(scope) ? scope.map(text).join(" ") : text(scope);
}

function isoSeconds(time: Date): string {
  return time.toISOString().replace(/\.\d{3}Z$/, "Z");
}

/** The token columns of a connection row, from a token answer received at `now`. */
export function tokenColumns(tokens: Json, now: Date): Json {
  const lifetime = Number(tokens.expires_in ?? 0);
  return {
    access_token: text(tokens.access_token),
    refresh_token: optional(text(tokens.refresh_token)),
    token_type: optional(text(tokens.token_type)),
    scope: optional(scopeText(tokens.scope)),
    expires_at: lifetime > 0
      ? isoSeconds(new Date(now.getTime() + Math.trunc(lifetime) * 1000))
      : null,
  };
}

function slackGrant(provider: Provider, tokens: Json): ProviderAccount {
  // A user token (from user scopes) is what the app reads with; a bot token otherwise.
  const user = object(tokens.authed_user);
  const grant = text(user.access_token) !== "" ? user : tokens;
  const team = object(tokens.team);
  const slack: SlackGrant = {
    access_token: text(grant.access_token),
    token_type: text(grant.token_type),
    scope: text(grant.scope),
    team_id: text(team.id),
    team_name: text(team.name),
    user_id: text(user.id),
  };
  if (slack.access_token === "") {
    throw new OAuthFailure("token_exchange_failed", "Slack granted no access token.");
  }
  if (slack.team_id === "") missing(provider, "workspace");
  return { table: "", row: {}, conflictKey: [], callback: [], slack };
}

function microsoft(
  provider: Provider,
  tokens: Json,
  me: Json,
  service: string,
  now: Date,
): ProviderAccount {
  const id = text(me.id);
  if (id === "") missing(provider, "account");
  const name = text(me.displayName);
  const email = text(me.mail) || text(me.userPrincipalName);
  const metadata: Json = { connected_at: isoSeconds(now), enabled_services: [service] };
  if (text(me.jobTitle) !== "") metadata.job_title = text(me.jobTitle);
  if (text(me.officeLocation) !== "") metadata.office_location = text(me.officeLocation);
  return {
    table: "microsoft_connections",
    row: {
      ...tokenColumns(tokens, now),
      microsoft_user_id: id,
      microsoft_user_name: optional(name),
      microsoft_user_email: optional(email),
      metadata,
    },
    conflictKey: ["user_id", "microsoft_user_id"],
    callback: [["microsoft_user_id", id], ["email", email], ["name", name]],
  };
}

function notion(provider: Provider, tokens: Json, now: Date): ProviderAccount {
  const workspace = text(tokens.workspace_id);
  if (workspace === "") missing(provider, "workspace");
  const name = text(tokens.workspace_name);
  const row: Json = {
    ...tokenColumns(tokens, now),
    notion_workspace_id: workspace,
    notion_workspace_name: optional(name),
    notion_bot_id: optional(text(tokens.bot_id)),
  };
  if (tokens.owner === object(tokens.owner)) row.owner = tokens.owner;
  return {
    table: "notion_connections",
    row,
    conflictKey: ["user_id", "notion_workspace_id"],
    callback: [["workspace_id", workspace], ["workspace", name]],
  };
}

function linear(provider: Provider, tokens: Json, answer: Json, now: Date): ProviderAccount {
  const viewer = object(object(answer.data).viewer);
  const organization = object(viewer.organization);
  const orgId = text(organization.id);
  if (orgId === "" || text(viewer.id) === "") missing(provider, "organization");
  const orgName = text(organization.name);
  return {
    table: "linear_connections",
    row: {
      ...tokenColumns(tokens, now),
      linear_organization_id: orgId,
      linear_organization_name: optional(orgName),
      linear_organization_url_key: optional(text(organization.urlKey)),
      linear_user_id: text(viewer.id),
      linear_user_name: optional(text(viewer.name)),
      linear_user_email: optional(text(viewer.email)),
    },
    conflictKey: ["user_id", "linear_organization_id"],
    callback: [["organization_id", orgId], ["organization", orgName]],
  };
}

function todoist(provider: Provider, tokens: Json, user: Json, now: Date): ProviderAccount {
  const id = text(user.id);
  if (id === "") missing(provider, "account");
  const name = text(user.full_name);
  return {
    table: "todoist_connections",
    row: {
      ...tokenColumns(tokens, now),
      todoist_user_id: id,
      todoist_user_name: optional(name),
      todoist_user_email: optional(text(user.email)),
    },
    conflictKey: ["user_id", "todoist_user_id"],
    callback: [["account_id", "$row_id"], ["user", name]],
  };
}

function ticktick(tokens: Json, now: Date): ProviderAccount {
  // TickTick's Open API names no account, so a user has one TickTick connection, which a
  // reconnect renews.
  return {
    table: "ticktick_connections",
    row: { ...tokenColumns(tokens, now), ticktick_user_id: "primary" },
    conflictKey: ["user_id", "ticktick_user_id"],
    callback: [["account_id", "$row_id"]],
  };
}

/** Throws OAuthFailure when an answer lacks what the account needs. */
export function providerAccount(
  provider: Provider,
  tokens: Json,
  identity: Json,
  service: string,
  now: Date,
): ProviderAccount {
  if (provider.name === "slack") return slackGrant(provider, tokens);
  if (text(tokens.access_token) === "") {
    throw new OAuthFailure("token_exchange_failed", `${provider.title} granted no access token.`);
  }
  switch (provider.name) {
    case "microsoft":
      return microsoft(provider, tokens, identity, service, now);
    case "notion":
      return notion(provider, tokens, now);
    case "linear":
      return linear(provider, tokens, identity, now);
    case "todoist":
      return todoist(provider, tokens, identity, now);
  }
  return ticktick(tokens, now);
}
