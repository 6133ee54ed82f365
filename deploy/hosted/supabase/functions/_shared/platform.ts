// The project's own interfaces as the functions use them: the auth API to learn whose token a
// request carries, and the database's REST interface with the service role key.
import type { Project } from "./settings.ts";

const kTimeoutMs = 30000;

export interface User {
  id: string;
  email: string;
}

export class DatabaseError extends Error {}

export class Platform {
  constructor(private readonly project: Project) {}

  get anonKey(): string {
    return this.project.anonKey;
  }

  /** The user a token belongs to; null when the token is not a valid user token. */
  async userFromToken(token: string): Promise<User | null> {
    if (!token || token === this.project.anonKey) return null;
    const response = await fetch(`${this.project.url}/auth/v1/user`, {
      headers: { apikey: this.project.anonKey, Authorization: `Bearer ${token}` },
      signal: AbortSignal.timeout(kTimeoutMs),
    });
    if (response.status !== 200) {
      await response.body?.cancel();
      return null;
    }
    const user = await response.json();
    return typeof user?.id === "string" ? { id: user.id, email: user.email ?? "" } : null;
  }

  /** Calls a procedure of the public schema; its answer, or null for none. */
  async rpc(name: string, args: Record<string, unknown>): Promise<unknown> {
    return await this.send("POST", `rpc/${name}`, args);
  }

  /** The rows of `table` whose columns equal the `equal` values. */
  async select(table: string, columns: string, equal: Record<string, string>) {
    const query = new URLSearchParams({ select: columns });
    for (const [column, value] of Object.entries(equal)) query.set(column, `eq.${value}`);
    return await this.send("GET", `${table}?${query}`) as Record<string, unknown>[];
  }

  /** Sets `columns` in the rows of `table` whose columns equal the `equal` values; those rows. */
  async update(table: string, columns: Record<string, unknown>, equal: Record<string, string>) {
    const query = new URLSearchParams();
    for (const [column, value] of Object.entries(equal)) query.set(column, `eq.${value}`);
    return await this.send("PATCH", `${table}?${query}`, columns, {
      Prefer: "return=representation",
    }) as Record<string, unknown>[];
  }

  /** Inserts the row, or merges it into the one with the same `conflict` key; the saved row. */
  async upsert(table: string, row: Record<string, unknown>, conflict: string[]) {
    const query = new URLSearchParams({ on_conflict: conflict.join(",") });
    const rows = await this.send("POST", `${table}?${query}`, row, {
      Prefer: "resolution=merge-duplicates,return=representation",
    }) as Record<string, unknown>[];
    if (!Array.isArray(rows) || rows.length !== 1) throw new DatabaseError("no row saved");
    return rows[0];
  }

  private async send(
    method: string,
    path: string,
    body?: unknown,
    headers: Record<string, string> = {},
  ): Promise<unknown> {
    const response = await fetch(`${this.project.url}/rest/v1/${path}`, {
      method,
      headers: {
        apikey: this.project.serviceKey,
        Authorization: `Bearer ${this.project.serviceKey}`,
        "Content-Type": "application/json",
        ...headers,
      },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(kTimeoutMs),
    });
    const text = await response.text();
    // The answer's code alone: its message may quote the values sent.
    if (response.status >= 300) {
      let code = "";
      try {
        code = String(JSON.parse(text)?.code ?? "");
      } catch {
        // not JSON
      }
      throw new DatabaseError(`database answered HTTP ${response.status} ${code}`.trim());
    }
    return text === "" ? null : JSON.parse(text);
  }
}
