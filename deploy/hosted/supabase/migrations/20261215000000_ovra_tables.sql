-- The tables Ovra reads and writes, with the columns, keys and constraint names ovra-server
-- serves (tests/Hosted compares the two). Every row belongs to one user of auth.users; row-level
-- security lets a signed-in user reach their own rows alone.

-- Stamps updated_at on every update that does not set it itself.
create or replace function public.ovra_touch_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.updated_at is not distinct from old.updated_at then
    new.updated_at := now();
  end if;
  return new;
end;
$$;

create table public.users (
  id uuid not null,
  email text,
  created_at timestamptz not null default now(),
  onboarding_step text,
  onboarding_completed_at timestamptz,
  constraint users_pkey primary key (id),
  constraint users_id_auth_fkey foreign key (id) references auth.users (id) on delete cascade
);

create table public.connected_accounts (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  provider text not null,
  provider_account_id text not null,
  account_email text,
  display_name text,
  is_enabled boolean not null default true,
  is_active boolean,
  status text not null default 'ok',
  last_sync_at timestamptz,
  connected_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  metadata jsonb,
  constraint connected_accounts_pkey primary key (id),
  constraint connected_accounts_user_id_provider_provider_account_id_key
    unique (user_id, provider, provider_account_id),
  constraint connected_accounts_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.account_tokens (
  id uuid not null default gen_random_uuid(),
  account_id uuid not null,
  user_id uuid not null,
  access_token_encrypted text not null,
  refresh_token_encrypted text,
  token_type text,
  scope text,
  expires_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint account_tokens_pkey primary key (id),
  constraint account_tokens_account_id_key unique (account_id),
  constraint account_tokens_account_id_fkey foreign key (account_id)
    references public.connected_accounts (id) on delete cascade,
  constraint account_tokens_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.imap_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  email text not null,
  provider text not null,
  imap_host text not null,
  imap_port bigint not null,
  imap_security text not null,
  username text not null,
  display_name text,
  is_enabled boolean not null default true,
  status text not null default 'ok',
  last_error text,
  last_sync_at timestamptz,
  sync_cursor text,
  connected_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  password_encrypted text not null,
  constraint imap_connections_pkey primary key (id),
  constraint imap_connections_user_id_email_key unique (user_id, email),
  constraint imap_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.onboarding_responses (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  question_key text not null,
  question_version bigint not null,
  answer_type text not null,
  answers text[] not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint onboarding_responses_pkey primary key (id),
  constraint onboarding_responses_user_id_question_key_question_version_key
    unique (user_id, question_key, question_version),
  constraint onboarding_responses_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.user_streaks (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  current_streak bigint not null default 0,
  longest_streak bigint not null default 0,
  last_completion_date date,
  streak_start_date date,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint user_streaks_pkey primary key (id),
  constraint user_streaks_user_id_key unique (user_id),
  constraint user_streaks_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

-- The connection tables the OAuth functions fill: one row per user and remote account.
create table public.microsoft_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  microsoft_user_id text not null,
  microsoft_user_name text,
  microsoft_user_email text,
  access_token text,
  refresh_token text,
  token_type text,
  scope text,
  expires_at timestamptz,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sync_at timestamptz,
  constraint microsoft_connections_pkey primary key (id),
  constraint microsoft_connections_user_id_microsoft_user_id_key
    unique (user_id, microsoft_user_id),
  constraint microsoft_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.notion_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  notion_workspace_id text not null,
  notion_workspace_name text,
  notion_bot_id text,
  owner jsonb,
  access_token text,
  refresh_token text,
  token_type text,
  scope text,
  expires_at timestamptz,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sync_at timestamptz,
  constraint notion_connections_pkey primary key (id),
  constraint notion_connections_user_id_notion_workspace_id_key
    unique (user_id, notion_workspace_id),
  constraint notion_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.linear_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  linear_organization_id text not null,
  linear_user_id text not null,
  linear_user_name text,
  linear_user_email text,
  linear_organization_name text,
  linear_organization_url_key text,
  access_token text,
  refresh_token text,
  token_type text,
  scope text,
  expires_at timestamptz,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sync_at timestamptz,
  constraint linear_connections_pkey primary key (id),
  constraint linear_connections_user_id_linear_organization_id_key
    unique (user_id, linear_organization_id),
  constraint linear_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.todoist_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  todoist_user_id text not null,
  todoist_user_name text,
  todoist_user_email text,
  access_token text,
  refresh_token text,
  token_type text,
  scope text,
  expires_at timestamptz,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sync_at timestamptz,
  constraint todoist_connections_pkey primary key (id),
  constraint todoist_connections_user_id_todoist_user_id_key unique (user_id, todoist_user_id),
  constraint todoist_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

create table public.ticktick_connections (
  id uuid not null default gen_random_uuid(),
  user_id uuid not null,
  ticktick_user_id text not null,
  ticktick_user_name text,
  ticktick_user_email text,
  access_token text,
  refresh_token text,
  token_type text,
  scope text,
  expires_at timestamptz,
  metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sync_at timestamptz,
  constraint ticktick_connections_pkey primary key (id),
  constraint ticktick_connections_user_id_ticktick_user_id_key
    unique (user_id, ticktick_user_id),
  constraint ticktick_connections_user_id_auth_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);

-- updated_at, and row-level security: a signed-in user's own rows, nothing for anyone else
-- (the service role, used by the functions, bypasses it).
do $$
declare
  t text;
begin
  foreach t in array array['connected_accounts', 'account_tokens', 'imap_connections',
                           'onboarding_responses', 'user_streaks', 'microsoft_connections',
                           'notion_connections', 'linear_connections', 'todoist_connections',
                           'ticktick_connections']
  loop
    execute format('create trigger %I before update on public.%I for each row '
                   'execute function public.ovra_touch_updated_at()', t || '_touch', t);
    execute format('alter table public.%I enable row level security', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    if t <> 'account_tokens' then
      execute format('create policy %I on public.%I for all to authenticated '
                     'using (user_id = (select auth.uid())) '
                     'with check (user_id = (select auth.uid()))', t || '_own_rows', t);
    end if;
  end loop;
end;
$$;

alter table public.users enable row level security;
grant select, insert, update, delete on public.users to authenticated;
create policy users_own_row on public.users for all to authenticated
  using (id = (select auth.uid()))
  with check (id = (select auth.uid()));

-- A token row is the user's and hangs off an account of that same user.
create policy account_tokens_own_rows on public.account_tokens for all to authenticated
  using (user_id = (select auth.uid()))
  with check (
    user_id = (select auth.uid())
    and exists (select 1 from public.connected_accounts a
                where a.id = account_id and a.user_id = (select auth.uid())));

create index account_tokens_user_id_idx on public.account_tokens (user_id);

-- Realtime changes of connected accounts (the app's channel "connected_accounts_changes").
do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
  if not exists (select 1 from pg_publication_tables where pubname = 'supabase_realtime'
                 and schemaname = 'public' and tablename = 'connected_accounts') then
    alter publication supabase_realtime add table public.connected_accounts;
  end if;
end;
$$;
